#include <memory>

#include <gtest/gtest.h>

#include "tests/ui/dialogs/dialog_driver.h"
#include "ui/EditSP.h"
#include "ui/SettingDlg.h"
#include "ui/VersionDlg.h"

namespace {

// Each dialog opens with the focus on its first tab stop.
TEST(DialogFocus, StartsOnTheFirstTabStop) {
  struct Case {
    const char* what;
    std::function<std::unique_ptr<wxDialog>()> make;
    int firstTabStop;
  } const cases[] = {
      {"interval", [] { return std::make_unique<CSettingDlg>(nullptr); }, wxID_OK},
      {"region",
       [] { return std::make_unique<CEditSP>(nullptr, nullptr, 320, 240, lumiflic::Region{}); },
       CEditSP::kIdRegister},
      {"version", [] { return std::make_unique<CVersionDlg>(nullptr); }, wxID_OK},
  };
  for (const Case& c : cases) {
    const std::unique_ptr<wxDialog> dialog = c.make();
    wxWindow* focused = nullptr;
    RunModal(*dialog, [&] { focused = FocusDialog(*dialog); });
    ASSERT_NE(focused, nullptr) << c.what;
    EXPECT_EQ(focused->GetId(), c.firstTabStop) << c.what;
  }
}

}  // namespace
