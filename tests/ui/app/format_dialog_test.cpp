/*
 * Opens the format dialog on a demo driver, picks a row, presses a button and checks which format
 * the driver then has. The fixture's Run does the whole round and keeps what the list showed at
 * opening. Separate checks cover the text of one list row.
 */
#include <gtest/gtest.h>

#include <wx/listbox.h>

#include "app_fixture.h"
#include "ui/app/format_dialog.h"

namespace lumiflic::testing {
namespace {

class FormatDialogTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(driver->Connect()); }
  // The list is read before the callback is set up, because the callback moves the selection. The
  // callback must be in place before ShowModal, which blocks until a button ends the dialog and
  // returns that button's id.
  int Run(int row, int button) {
    FormatDialog dialog(nullptr, *driver);
    shownRows = static_cast<int>(dialog.List()->GetCount());
    shownSelection = dialog.List()->GetSelection();
    DriveModal<FormatDialog>([&](FormatDialog& d) {
      d.List()->SetSelection(row);
      ClickButton(d, button);
    });
    return dialog.ShowModal();
  }

  DemoDriverSource source;
  // Must stay below source: members are built in this order, and the driver goes before the source
  // it came from.
  std::unique_ptr<CaptureDriver> driver = source.DriverAt(0);
  int shownRows = 0;
  int shownSelection = -1;
};

TEST_F(FormatDialogTest, ListsEveryFormatWithTheCurrentOneSelected) {
  Run(0, wxID_CANCEL);
  EXPECT_EQ(shownRows, 9) << "YUYV, BGR3 and MJPG at three sizes each";
  EXPECT_EQ(shownSelection, 0);
}

TEST_F(FormatDialogTest, OkAppliesTheChosenFormat) {
  // Rows run by format, then size: 0 to 2 are YUYV and 3 to 5 BGR3, so row 4 is BGR3 at its second
  // size.
  EXPECT_EQ(Run(4, wxID_OK), wxID_OK);
  EXPECT_EQ(driver->CurrentDriverFormat().pixelFormat, kFourccBgr3);
  EXPECT_EQ(driver->CurrentFormat().width, 640);
  EXPECT_EQ(driver->CurrentFormat().layout, PixelLayout::kBgr24);
}

TEST_F(FormatDialogTest, CancelKeepsTheFormat) {
  EXPECT_EQ(Run(6, wxID_CANCEL), wxID_CANCEL);
  EXPECT_EQ(driver->CurrentDriverFormat().pixelFormat, kFourccYuyv);
  EXPECT_EQ(driver->CurrentFormat().width, 320);
}

TEST(DescribeDriverFormatTest, NamesCodeSizeAndTheEmulatedMark) {
  EXPECT_EQ(DescribeDriverFormat({kFourccYuyv, 640, 480, false, "YUYV 4:2:2"}).utf8_string(),
            "YUYV  640 x 480  YUYV 4:2:2");
  EXPECT_EQ(DescribeDriverFormat({kFourccBgr3, 1280, 720, true, "BGR3"}).utf8_string(),
            "BGR3  1280 x 720  BGR3（変換）");
  // A code whose bytes are not printable shows a question mark for each of the four.
  EXPECT_EQ(DescribeDriverFormat({0x01020304, 1, 1, false, ""}).utf8_string(), "????  1 x 1  ");
  // With the rate the device reports.
  EXPECT_EQ(
      DescribeDriverFormat({kFourccMjpg, 1280, 720, false, "Motion-JPEG", 1, 30}).utf8_string(),
      "MJPG  1280 x 720  Motion-JPEG  30 fps");
  // The last two numbers are the frame time as a fraction: 2/15 s a picture gives 15 / 2 = 7.5
  // fps. Formats without them get no rate.
  EXPECT_EQ(DescribeDriverFormat({kFourccYuyv, 1920, 1080, false, "YUYV", 2, 15}).utf8_string(),
            "YUYV  1920 x 1080  YUYV  7.5 fps");
}

}  // namespace
}  // namespace lumiflic::testing
