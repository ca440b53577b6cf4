/*
 * Checks where the keyboard focus lands when a dialog opens. Each dialog runs in its real modal
 * loop, and the focus is read from inside it, because it is gone again once the dialog closes.
 */
#include <memory>

#include <gtest/gtest.h>
#include <wx/textctrl.h>

#include "tests/ui/dialogs/dialog_driver.h"
#include "ui/dialogs/about_dialog.h"
#include "ui/dialogs/interval_dialog.h"
#include "ui/dialogs/region_dialog.h"

using namespace lumiflic;

namespace {

// Each dialog opens with the focus on its first tab stop.
TEST(DialogFocus, StartsOnTheFirstTabStop) {
  struct Case {
    const char* what;
    std::function<std::unique_ptr<wxDialog>()> make;
    int firstTabStop;
  } const cases[] = {
      {"interval", [] { return std::make_unique<IntervalDialog>(nullptr); },
       IntervalDialog::kIdInterval},
      {"region",
       [] {
         return std::make_unique<RegionDialog>(nullptr, nullptr, 320, 240, lumiflic::Region{});
       },
       RegionDialog::kIdRegister},
      {"version", [] { return std::make_unique<AboutDialog>(nullptr); }, wxID_OK},
  };
  for (const Case& c : cases) {
    // Built only when its turn comes and destroyed before the next, so that no two dialogs compete
    // for the focus.
    const std::unique_ptr<wxDialog> dialog = c.make();
    wxWindow* focused = nullptr;
    RunModal(*dialog, [&] { focused = FocusDialog(*dialog); });
    ASSERT_NE(focused, nullptr) << c.what;
    EXPECT_EQ(focused->GetId(), c.firstTabStop) << c.what;
  }
}

// The interval's field opens with its text selected: typing replaces it.
TEST(DialogFocus, TheIntervalFieldOpensSelected) {
  IntervalDialog dialog(nullptr);
  // Set before the dialog runs, since the field is filled on opening. Three digits make the full
  // selection 0 to 3.
  dialog.interval = 250;
  wxWindow* focused = nullptr;
  // -1 is not a position in the text, so values never filled in cannot pass for a selection.
  long from = -1, to = -1;
  RunModal(dialog, [&] {
    focused = FocusDialog(dialog);
    dialog.IntervalEdit()->GetSelection(&from, &to);
  });
  EXPECT_EQ(focused, dialog.IntervalEdit());
  EXPECT_EQ(from, 0);
  EXPECT_EQ(to, 3) << "all of \"250\"";
}

}  // namespace
