// Every dialog of the window program on a 1024 x 768 desktop, in the suite's language
// (Japanese) and again in English (ui.dialogs.small_screen.en): each fits the screen and
// every text in it shows whole, no line wider than the dialog.
#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/stattext.h>
#include <wx/tokenzr.h>

#include "capture/demo_driver.h"
#include "ui/app/format_dialog.h"
#include "ui/app/virtual_camera_dialog.h"
#include "ui/dialogs/about_dialog.h"
#include "ui/dialogs/interval_dialog.h"
#include "ui/dialogs/region_dialog.h"

namespace lumiflic {
namespace {

constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;

// The widest line of a static text as the window's font draws it.
int WidestLine(wxWindow& text) {
  int widest = 0;
  for (const wxString& line : wxStringTokenize(text.GetLabel(), "\n", wxTOKEN_RET_EMPTY)) {
    widest = std::max(widest, text.GetTextExtent(wxControl::RemoveMnemonics(line)).x);
  }
  return widest;
}

void CheckWhole(wxWindow& window, const wxRect& client, const char* what) {
  for (wxWindow* child : window.GetChildren()) {
    const std::string label = child->GetLabel().utf8_string();
    const wxRect r = child->GetRect();
    EXPECT_TRUE(client.Contains(r)) << what << ": " << label;
    if (dynamic_cast<wxStaticText*>(child) != nullptr) {
      EXPECT_LE(WidestLine(*child), r.width) << what << ": " << label;
      EXPECT_GE(r.height, child->GetBestSize().y) << what << ": " << label;
    }
    CheckWhole(*child, wxRect(wxPoint(0, 0), child->GetClientSize()), what);
  }
}

TEST(DialogsOnASmallScreen, EachFitsAndShowsEveryTextWhole) {
  DemoDriverSource demo;
  std::unique_ptr<CaptureDriver> driver = demo.DriverAt(0);
  driver->Connect();
  struct Case {
    const char* what;
    std::function<std::unique_ptr<wxDialog>()> make;
  } cases[] = {
      {"virtual camera set-up", [] { return std::make_unique<VirtualCameraDialog>(nullptr); }},
      {"format", [&] { return std::make_unique<FormatDialog>(nullptr, *driver); }},
      {"interval", [] { return std::make_unique<IntervalDialog>(nullptr); }},
      {"region",
       [] { return std::make_unique<RegionDialog>(nullptr, nullptr, 640, 480, Region{}); }},
      {"about", [] { return std::make_unique<AboutDialog>(nullptr); }},
  };
  for (const Case& c : cases) {
    const std::unique_ptr<wxDialog> dialog = c.make();
    const wxSize size = dialog->GetSize();
    EXPECT_LE(size.x, kScreenWidth) << c.what;
    EXPECT_LE(size.y, kScreenHeight) << c.what;
    CheckWhole(*dialog, wxRect(wxPoint(0, 0), dialog->GetClientSize()), c.what);
  }
}

// The region dialog's coordinates row, painted under the still, fits the dialog.
TEST(DialogsOnASmallScreen, TheCoordinatesRowFitsTheRegionDialog) {
  RegionDialog dialog(nullptr, nullptr, 640, 480, Region{0, 0, 65535, 65535});
  EXPECT_LE(dialog.GetTextExtent(dialog.CoordinateText()).x + 10, dialog.GetClientSize().x);
}

}  // namespace
}  // namespace lumiflic
