/*
 * Drives the app window with a fake loopback module in place of the system's, and checks what
 * reaches the fake device nodes. A test adds its nodes and sets its options before Start(), then
 * sends the command and pumps events until frames arrive or a box comes up. What it compares is
 * the node's format and frames, the session's pace and tick timer, and the boxes the fixture
 * recorded. The last two tests need no window: they check the setup text and the option parser.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "app_fixture.h"
#include "fake_loopback.h"
#include "pipeline/bgr_to_yuyv.h"
#include "ui/app/app_options.h"
#include "ui/app/virtual_camera_dialog.h"

namespace lumiflic::testing {
namespace {

constexpr char kPath[] = "/dev/video9";

// The window on the demo camera with a fake loopback module, on the real clock. The
// suite runs on a Japanese desktop (LANGUAGE=ja): the boxes read in Japanese.
class VirtualCameraTest : public AppFixture {
 protected:
  // Runs before the test body, so the fake is in place by the time a test calls Start().
  void SetUp() override { state.loopback = &fake; }
  bool On() { return Checked(kIdVirtualCamera); }
  std::vector<uint8_t> OutputAsYuyv() {
    // YUYV holds two pixels in four bytes, so an odd width is rounded down to even; 320 x 240
    // gives 320 * 2 * 240 = 153600 bytes.
    std::vector<uint8_t> yuyv(size_t{state.store.width & ~1u} * 2 * state.store.height);
    ConvertBgrToYuyvPlain(state.store.output.data(), yuyv.data(), state.store.width,
                          state.store.height);
    return yuyv;
  }

  FakeLoopback fake{/*realClock=*/true};
};

TEST_F(VirtualCameraTest, TheCommandSendsThePaintedPictureUntilTurnedOff) {
  FakeLoopbackNode& node = fake.AddNode(kPath);
  Start();
  EXPECT_FALSE(On());
  EXPECT_TRUE(Command(kIdVirtualCamera));
  EXPECT_TRUE(On());
  EXPECT_TRUE(answers.boxes.size() == 1) << "only the start-up's box";
  // One tick by hand after the timer's have stopped leaves a single known picture in the store. A
  // further tick could replace it between the copy below and the write it is compared with.
  StopTicks();
  Tick();
  const auto expected = OutputAsYuyv();
  // Fatal on a timeout, because back() below must not be called on an empty list of frames.
  ASSERT_TRUE(PumpUntil([&] { return fake.Writes(kPath) >= 2; }));
  EXPECT_EQ(node.frames.back(), expected) << "the store's output, as the window shows it";
  EXPECT_EQ(node.format.width, 320u);
  EXPECT_EQ(node.format.height, 240u);
  Command(kIdVirtualCamera);
  EXPECT_FALSE(On());
  EXPECT_EQ(node.openers, 0);
  EXPECT_TRUE(node.Caps() & V4L2_CAP_VIDEO_OUTPUT);
}

TEST_F(VirtualCameraTest, WhileOnTheTicksFollowTheCameraAtItsRateAndOffGoBack) {
  FakeLoopbackNode& node = fake.AddNode(kPath);
  Start();
  const CameraConnection& connection = view->Session().Connection();
  ASSERT_EQ(connection.CameraFps(), 60u);  // the demo camera at 320x240
  EXPECT_FALSE(connection.FollowsCamera());
  EXPECT_TRUE(view->PaceShown().empty());

  Command(kIdVirtualCamera);
  ASSERT_TRUE(On());
  EXPECT_TRUE(connection.FollowsCamera());
  // The camera's pictures set the pace now; a timer still running would add ticks of its own.
  EXPECT_FALSE(view->Session().TickTimer().IsRunning());
  EXPECT_EQ(node.timePerFrame.denominator, 60u) << "readers are told the camera's rate";
  // The interval is 250 ms: 30 new pictures in well under 7.5 s come at the camera's pace.
  const auto start = std::chrono::steady_clock::now();
  // At 60 fps 30 pictures take about half a second. The 5-second limit leaves slack for a loaded
  // machine and still rules out the interval, which gives about 20 pictures in that time.
  ASSERT_TRUE(PumpUntil([&] { return fake.Writes(kPath) >= 30; }, 5000));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  // The pace is read only after one more paint, so that it is the text of a current picture.
  const int paints = view->PaintCount();
  PumpUntil([&] { return view->PaintCount() > paints; });
  EXPECT_EQ(view->PaceShown(), "60 fps");

  Command(kIdVirtualCamera);
  EXPECT_FALSE(On());
  EXPECT_FALSE(connection.FollowsCamera());
  EXPECT_TRUE(view->Session().TickTimer().IsRunning());
  EXPECT_EQ(view->Session().TickTimer().GetInterval(), int{kDefaultTickIntervalMs});
  const int after = view->PaintCount();
  PumpUntil([&] { return view->PaintCount() > after; });
  EXPECT_TRUE(view->PaceShown().empty());
}

TEST_F(VirtualCameraTest, WithoutALoopbackDeviceTheSetupIsShownAndTheCommandStaysOff) {
  // A node with another driver, as an ordinary webcam has: it must not be taken for an output, so
  // the command finds no device.
  fake.AddNode("/dev/video0").driver = "uvcvideo";
  Start();
  Command(kIdVirtualCamera);
  EXPECT_EQ(answers.setupDialogs, 1);
  EXPECT_FALSE(On());
  EXPECT_TRUE(view->Session().TickTimer().IsRunning());
}

TEST_F(VirtualCameraTest, TheOptionStartsWithItOnAtTheNamedDevice) {
  // A second loopback node, so that the path checked below shows the named device was taken and
  // not just the first one found.
  fake.AddNode("/dev/video2");
  fake.AddNode(kPath);
  state.virtualCamera = kPath;
  Start();
  EXPECT_TRUE(On());
  EXPECT_EQ(view->Outputs().VirtualCamera().Path(), kPath);
}

TEST_F(VirtualCameraTest, ABusyDeviceIsNamedAndTheCommandStaysOff) {
  fake.AddNode(kPath);
  // Another program writes to it.
  LoopbackWriter other(fake);
  // This writer lives to the end of the test and so holds the device while Start() tries to open
  // it.
  ASSERT_TRUE(other.Start(kPath, 64, 48, 30));
  state.virtualCamera = "";
  Start();
  EXPECT_FALSE(On());
  // The first box is the start-up's own, the second is about the device. Fatal, because boxes[1]
  // is read next.
  ASSERT_EQ(answers.boxes.size(), 2u);
  EXPECT_NE(
      answers.boxes[1].text.find("仮想カメラデバイス '/dev/video9' は他のプログラムが使用中です"),
      std::string::npos)
      << answers.boxes[1].text;
  // The setup dialog is for a machine without a loopback device; a busy one gets the message box
  // instead.
  EXPECT_EQ(answers.setupDialogs, 0);
}

TEST_F(VirtualCameraTest, ADeviceLostMidStreamTurnsItOffWithAMessageWhileTheTicksGoOn) {
  fake.AddNode(kPath);
  fake.RemoveAfter(kPath, 2);
  state.virtualCamera = kPath;
  Start();
  ASSERT_TRUE(On());
  // -1 means the box has not come yet. The handler stores the paints it saw, 0 or more, which ends
  // the wait below; 0 would mean the picture stood still behind the box.
  int paintsWhileOpen = -1;
  answers.onBox = [&](const BoxCall& box) {
    if (box.text.find("が取り外されました") == std::string::npos) return;
    // The box is modal: the picture goes on behind it.
    const int before = view->PaintCount();
    PumpUntil([&] { return view->PaintCount() > before; });
    paintsWhileOpen = view->PaintCount() - before;
  };
  ASSERT_TRUE(PumpUntil([&] { return paintsWhileOpen >= 0; }, 5000));
  EXPECT_GT(paintsWhileOpen, 0);
  EXPECT_FALSE(On());
  EXPECT_TRUE(view->Session().TickTimer().IsRunning());
  EXPECT_NE(answers.boxes.back().text.find("仮想カメラへの出力をオフにしました。"),
            std::string::npos);
}

TEST(VirtualCameraTexts, TheSetupHasTheCommandsToCopy) {
  const std::string commands = VirtualCameraSetupCommands().utf8_string();
  for (const char* line :
       {"systemctl --user start pipewire wireplumber", "sudo apt install v4l2loopback-dkms",
        "sudo modprobe v4l2loopback exclusive_caps=1 card_label=\"Lumiflic Camera\"",
        "/etc/modules-load.d/", "/etc/modprobe.d/", "mokutil --import /var/lib/dkms/mok.pub"}) {
    EXPECT_NE(commands.find(line), std::string::npos) << line;
  }
  // PipeWire first: nothing to install where it runs.
  EXPECT_EQ(commands.rfind("systemctl --user start pipewire", 0), 0u);
}

TEST(VirtualCameraOption, WithAndWithoutADevice) {
  // An unset option leaves the camera off, which must stay distinct from the option given without
  // a device.
  EXPECT_FALSE(ParseAppOptions({}).virtualCamera);
  EXPECT_EQ(ParseAppOptions({"--virtual-camera"}).virtualCamera, "");
  EXPECT_EQ(ParseAppOptions({"--virtual-camera=/dev/video9"}).virtualCamera, "/dev/video9");
  // As the filter takes it, with a space; an option after it is not a device.
  EXPECT_EQ(ParseAppOptions({"--virtual-camera", "/dev/video9"}).virtualCamera, "/dev/video9");
  const AppOptions before = ParseAppOptions({"--virtual-camera", "--camera", "demo"});
  EXPECT_EQ(before.virtualCamera, "");
  EXPECT_EQ(before.camera, AppOptions::Camera::kDemo);
  EXPECT_TRUE(before.error.empty());
}

}  // namespace
}  // namespace lumiflic::testing
