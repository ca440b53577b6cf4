// Starts wx once for the whole run; a wx assertion is a test failure, never a
// dialog that would hang the run.
#include <gtest/gtest.h>

#include <wx/dialog.h>
#include <wx/image.h>
#include <wx/timer.h>

#include "tests/support/wx_test_env.h"

namespace {

// A modal dialog that a test left open would hang the run: after a few seconds it
// is closed and the test fails.
class ModalWatchdog : public wxTimer {
 public:
  void Notify() override {
    for (wxWindow* w : wxTopLevelWindows) {
      auto* dialog = dynamic_cast<wxDialog*>(w);
      if (dialog == nullptr || !dialog->IsModal()) continue;
      if (dialog != seen_) {
        seen_ = dialog;
        ticks_ = 0;
      } else if (++ticks_ >= 5) {
        ADD_FAILURE() << "a modal dialog stayed open: " << dialog->GetTitle().utf8_string();
        dialog->EndModal(wxID_CANCEL);
        seen_ = nullptr;
      }
      return;
    }
    seen_ = nullptr;
  }

 private:
  wxDialog* seen_ = nullptr;
  int ticks_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // Listing the tests needs no display.
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();

  if (!lumiflic::testing::StartWx(argc, argv)) return 1;
  wxInitAllImageHandlers();
  ModalWatchdog watchdog;
  watchdog.Start(1000);
  const int result = RUN_ALL_TESTS();
  watchdog.Stop();
  lumiflic::testing::StopWx();
  return result;
}
