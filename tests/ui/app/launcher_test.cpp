/*
 * Runs the interval, region and version dialogs from a started window and checks what each does to
 * the tick timer and the settings. Every test sets up the dialog's callback first, then opens the
 * dialog; the callback acts as the user and notes whether the timer ran meanwhile. The interval
 * and region dialogs must halt the timer and restart it on OK and on Cancel, while the version
 * dialog leaves it alone.
 */
#include <gtest/gtest.h>

#include <wx/textctrl.h>

#include "app_fixture.h"
#include "ui/app/camera_app.h"
#include "ui/dialogs/about_dialog.h"
#include "ui/dialogs/interval_dialog.h"
#include "ui/dialogs/region_dialog.h"

namespace lumiflic::testing {
namespace {

class LauncherTest : public AppFixture {};

TEST_F(LauncherTest, TheIntervalDialogStopsTheTimerAndOkSetsTheNewPeriod) {
  Start();
  // Starts as the wrong answer, so the test also fails if the dialog never opens.
  bool timerRanDuringDialog = true;
  uint32_t shownInterval = 0;
  DriveModal<IntervalDialog>([&](IntervalDialog& dialog) {
    timerRanDuringDialog = view->Session().TickTimer().IsRunning();
    shownInterval = dialog.interval;
    dialog.IntervalEdit()->SetValue("100");
    ClickButton(dialog, wxID_OK);
  });
  EXPECT_TRUE(Command(kIdSetTickInterval));
  EXPECT_FALSE(timerRanDuringDialog);
  EXPECT_EQ(shownInterval, 250u);
  EXPECT_EQ(view->Session().Connection().tickIntervalMs, 100);
  EXPECT_TRUE(view->Session().TickTimer().IsRunning());
  EXPECT_EQ(view->Session().TickTimer().GetInterval(), 100);
}

TEST_F(LauncherTest, CancellingTheIntervalDialogKeepsThePeriodAndRestartsTheTimer) {
  Start();
  DriveModal<IntervalDialog>([&](IntervalDialog& dialog) {
    // 70 is a valid interval, so only Cancel can be the reason it is not taken.
    dialog.IntervalEdit()->SetValue("70");
    ClickButton(dialog, wxID_CANCEL);
  });
  Command(kIdSetTickInterval);
  EXPECT_EQ(view->Session().Connection().tickIntervalMs, 250);
  EXPECT_TRUE(view->Session().TickTimer().IsRunning());
  EXPECT_EQ(view->Session().TickTimer().GetInterval(), 250);
}

TEST_F(LauncherTest, TheRegionDialogShowsTheCurrentPictureAndOkSetsTheRegion) {
  Start();
  StopTicks();
  Tick();
  // One tick by hand gives the dialog a picture. The timer then has to run again, or finding it
  // stopped during the dialog would prove nothing.
  view->Session().Connection().StartTickTimer();
  bool timerRanDuringDialog = true;
  Region shownRegion;
  DriveModal<RegionDialog>([&](RegionDialog& dialog) {
    timerRanDuringDialog = view->Session().TickTimer().IsRunning();
    shownRegion = dialog.registered;
    wxCommandEvent none;
    dialog.OnSelectUpperHalf(none);
    dialog.OnRegister(none);
    ClickButton(dialog, wxID_OK);
  });
  EXPECT_TRUE(Command(kIdSetRegion));
  EXPECT_FALSE(timerRanDuringDialog);
  // Right and bottom belong to the region, so the whole 320 x 240 picture ends at 319 and 239.
  EXPECT_EQ(shownRegion, (Region{0, 0, 319, 239}));
  EXPECT_NE(state.store.region, (Region{0, 0, 319, 239}));
  EXPECT_TRUE(RegionWithinFrame(state.store.region, 320, 240));
  EXPECT_TRUE(view->Session().TickTimer().IsRunning());
}

TEST_F(LauncherTest, CancellingTheRegionDialogKeepsTheRegion) {
  Start();
  DriveModal<RegionDialog>([&](RegionDialog& dialog) {
    wxCommandEvent none;
    // Deletes the region inside the dialog; Cancel must keep that from reaching the stored one.
    dialog.OnDelete(none);
    ClickButton(dialog, wxID_CANCEL);
  });
  Command(kIdSetRegion);
  EXPECT_EQ(state.store.region, (Region{0, 0, 319, 239}));
  EXPECT_TRUE(view->Session().TickTimer().IsRunning());
}

TEST_F(LauncherTest, TheVersionDialogLeavesTheTicksRunning) {
  Start();
  // Starts false, the reverse of the tests above, because here the timer is expected to run.
  bool timerRanDuringDialog = false;
  bool opened = false;
  DriveModal<AboutDialog>([&](AboutDialog& dialog) {
    opened = true;
    timerRanDuringDialog = view->Session().TickTimer().IsRunning();
    ClickButton(dialog, wxID_OK);
  });
  ShowAboutDialog(frame);
  EXPECT_TRUE(opened);
  EXPECT_TRUE(timerRanDuringDialog);
}

}  // namespace
}  // namespace lumiflic::testing
