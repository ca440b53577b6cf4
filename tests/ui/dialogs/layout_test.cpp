// The dialogs are laid out by sizers in the desktop's font: whatever the language and
// the font make of their texts, each control shows its text whole, inside the dialog.
#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/settings.h>

#include "ui/dialogs/about_dialog.h"
#include "ui/dialogs/interval_dialog.h"
#include "ui/dialogs/region_dialog.h"

using namespace lumiflic;

namespace {

struct DialogCase {
  const char* what;
  std::function<std::unique_ptr<wxDialog>()> make;
  // What the dialog paints itself at its top (the region dialog's still and the
  // coordinate line under it): no control may lie there.
  int paintedHeight;
};

std::vector<DialogCase> Dialogs() {
  const int line = [] {
    wxDialog probe(nullptr, wxID_ANY, "probe");
    return probe.GetTextExtent("left:").y;
  }();
  return {
      {"interval", [] { return std::make_unique<IntervalDialog>(nullptr); }, 0},
      {"region",
       [] { return std::make_unique<RegionDialog>(nullptr, nullptr, 320, 240, Region{}); },
       RegionDialog::kStillScreenHeight + line},
      {"about", [] { return std::make_unique<AboutDialog>(nullptr); }, 0},
  };
}

TEST(DialogLayout, EveryControlShowsItsTextWholeAndApart) {
  for (const DialogCase& c : Dialogs()) {
    const std::unique_ptr<wxDialog> dialog = c.make();
    const wxRect client(wxPoint(0, 0), dialog->GetClientSize());
    std::vector<wxRect> placed;
    for (wxWindow* child : dialog->GetChildren()) {
      const wxRect r = child->GetRect();
      const wxSize best = child->GetBestSize();
      const std::string label = child->GetLabel().utf8_string();
      EXPECT_TRUE(client.Contains(r)) << c.what << ": " << label;
      EXPECT_GE(r.width, best.x) << c.what << ": " << label;
      EXPECT_GE(r.height, best.y) << c.what << ": " << label;
      EXPECT_GE(r.y, c.paintedHeight) << c.what << ": " << label;
      for (const wxRect& other : placed)
        EXPECT_FALSE(r.Intersects(other)) << c.what << ": " << label;
      placed.push_back(r);
    }
    EXPECT_GE(placed.size(), 3u) << c.what;
  }
}

TEST(DialogLayout, TheDialogsTakeTheDesktopsFont) {
  const wxFont desktop = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
  for (const DialogCase& c : Dialogs()) {
    const std::unique_ptr<wxDialog> dialog = c.make();
    EXPECT_EQ(dialog->GetFont().GetFaceName(), desktop.GetFaceName()) << c.what;
    EXPECT_EQ(dialog->GetFont().GetPointSize(), desktop.GetPointSize()) << c.what;
  }
}

}  // namespace
