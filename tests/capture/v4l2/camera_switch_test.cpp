// Switching cameras and a camera that goes and comes back, through the connection
// with the V4L2 driver on in-process devices; no window.
#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "capture/camera_choices.h"
#include "capture/camera_connection.h"
#include "capture/connection_fakes.h"  // tests/capture
#include "capture/demo_driver.h"
#include "capture/v4l2/v4l2_driver.h"
#include "effects/effects.h"
#include "fake_v4l2.h"
#include "pipeline/frame_cycle.h"
#include "support/cycle_fixture.h"
#include "test_jpeg.h"

namespace lumiflic {
namespace {

using testing::Bytes;
using testing::FakeCamera;
using testing::FakeDevice;
using testing::FakeFormat;
using testing::FakeV4l2;
using testing::FlatJpeg;

// The dialog takes the camera's first offered format (or `pick`) and confirms;
// every question asked is logged.
struct Prompter final : CameraPrompter {
  bool ChooseFormat(CaptureDriver& driver) override {
    log.push_back("format dialog " + driver.Name());
    const std::vector<DriverFormat> offered = driver.Formats();
    if (cancel) return false;
    if (!offered.empty()) driver.SetFormat(offered.front());
    return true;
  }
  void TellUnsupportedFormat() override { log.push_back("unsupported box"); }
  void PromptBaseShot() override { log.push_back("base prompt"); }
  std::vector<std::string> log;
  bool cancel = false;
};

struct Timer final : TickTimer {
  void Start(uint32_t) override { running = true; }
  void Stop() override { running = false; }
  void TickSoon() override {}
  bool running = false;
};

struct Calls final : FrameCycleCalls {
  void GrabFrame() override {
    connection->GrabFrame();
    lost |= connection->CheckLost();
  }
  void NotifyBaseRegistered() override { ++notices; }
  void RepaintNow() override {}
  CameraConnection* connection = nullptr;
  bool lost = false;
  int notices = 0;
};

class CameraSwitchTest : public ::testing::Test {
 protected:
  CameraSwitchTest() {
    calls.connection = &connection;
    fake.AddDevice("/dev/video0", FakeCamera("Small", "usb-1", V4L2_PIX_FMT_YUYV, 320, 240));
    fake.AddDevice("/dev/video2", FakeCamera("HD", "usb-2", V4L2_PIX_FMT_MJPEG, 1280, 720));
    fake.jpegs = {FlatJpeg(1280, 720, 200, 95)};
  }
  void Tick(int n = 1) {
    for (int i = 0; i < n; ++i) {
      fake.Produce();
      RunFrameTick(store, effects, calls, kEffectTable);
    }
  }
  // The camera named `name`, or whose name starts with it (a node that cannot be
  // opened is named by its path alone).
  const CameraChoice* Choice(const std::string& name) {
    for (const CameraChoice& c : choices.Refresh(CurrentIdentity())) {
      if (c.name.rfind(name, 0) == 0) return &c;
    }
    ADD_FAILURE() << "no camera " << name;
    return nullptr;
  }
  std::string CurrentIdentity() const {
    return connection.driver() ? connection.driver()->Identity() : connection.LostIdentity();
  }
  // As the camera menu does it: the chosen camera must connect before anything
  // of the current one changes.
  OpenOutcome SwitchTo(const std::string& name) {
    const CameraChoice* c = Choice(name);
    if (c == nullptr) return OpenOutcome::kNoCamera;
    auto driver = choices.DriverFor(*c);
    if (!driver->Connect()) {
      refused = driver->Problem();
      return OpenOutcome::kNoCamera;
    }
    return connection.Switch(std::move(driver), prompter);
  }

  FakeV4l2 fake;
  V4l2DriverSource v4l2{fake, "/dev"};
  DemoDriverSource demo;
  CameraChoices choices{{&v4l2, &demo}};
  Prompter prompter;
  Timer timer;
  FrameStore store;
  EffectState effects;
  Calls calls;
  CameraConnection connection{store, effects, calls, timer};
  CameraProblem refused = CameraProblem::kNone;
};

TEST_F(CameraSwitchTest, SwitchingSizesTheStoreOncePerCameraAndAsksForTheBaseAgain) {
  ASSERT_EQ(connection.OpenFirstCamera(v4l2, prompter), OpenOutcome::kRunning);
  EXPECT_EQ(store.width, 320);
  Tick(3);
  struct Step {
    const char* camera;
    uint16_t width, height;
  } steps[] = {{"/dev/video2: HD", 1280, 720},
               {"/dev/video0: Small", 320, 240},
               {"Demo Camera", 320, 240},
               {"/dev/video2: HD", 1280, 720}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.camera);
    prompter.log.clear();
    ASSERT_EQ(SwitchTo(s.camera), OpenOutcome::kRunning);
    EXPECT_EQ(prompter.log,
              (std::vector<std::string>{std::string("format dialog ") + s.camera, "base prompt"}));
    EXPECT_EQ(store.width, s.width);
    EXPECT_EQ(store.height, s.height);
    EXPECT_EQ(connection.driver()->Name(), s.camera);
    EXPECT_TRUE(timer.running);
    EXPECT_LE(fake.openFds, 1);  // the camera before is let go
    // The pictures are allocated by the switch, never by a tick.
    const uint8_t* picture = store.current.data();
    const int notices = calls.notices;
    Tick(4);
    EXPECT_EQ(store.current.data(), picture);
    EXPECT_EQ(calls.notices, notices + 1);  // the base, registered again
    EXPECT_NE(Bytes(store.current), std::vector<uint8_t>(store.current.size(), 0));
  }
  // The HD camera's own picture: its JPEG's level, decoded.
  EXPECT_NEAR(store.current.data()[store.current.size() / 2], 200, 3);
}

TEST_F(CameraSwitchTest, ACameraThatDoesNotOpenLeavesTheCurrentOneRunning) {
  ASSERT_EQ(connection.OpenFirstCamera(v4l2, prompter), OpenOutcome::kRunning);
  Tick(3);
  const auto base = Bytes(store.base);
  const uint8_t* picture = store.current.data();
  struct Case {
    const char* what;
    std::function<void()> arrange;
    OpenOutcome outcome;
    CameraProblem problem;
  } cases[] = {
      {"busy with another program", [&] { fake.Device("/dev/video2").busy = true; },
       OpenOutcome::kNoCamera, CameraProblem::kBusy},
      {"the user may not open it", [&] { fake.Device("/dev/video2").denied = true; },
       OpenOutcome::kNoCamera, CameraProblem::kPermission},
      {"the dialog cancelled on a format that cannot be taken", [&] { prompter.cancel = true; },
       OpenOutcome::kFormatRefused, CameraProblem::kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fake.AddDevice("/dev/video2", FakeCamera("HD", "usb-2", V4L2_PIX_FMT_MJPEG, 1280, 720));
    c.arrange();
    refused = CameraProblem::kNone;
    if (c.outcome == OpenOutcome::kFormatRefused) {
      // No camera lists such a format; one that reads back another than it was set
      // to is all that can bring one.
      auto driver = std::make_unique<testing::UnusableReadBack>(demo.DriverAt(0));
      ASSERT_TRUE(driver->Connect());
      EXPECT_EQ(connection.Switch(std::move(driver), prompter), c.outcome);
    } else {
      EXPECT_EQ(SwitchTo("/dev/video2"), c.outcome);
    }
    EXPECT_EQ(refused, c.problem);
    prompter.cancel = false;
    EXPECT_EQ(connection.driver()->Name(), "/dev/video0: Small");
    EXPECT_TRUE(timer.running);
    EXPECT_EQ(store.current.data(), picture);
    EXPECT_EQ(Bytes(store.base), base);
    EXPECT_EQ(fake.openFds, 1);
    const uint32_t produced = fake.Produced();
    Tick(2);
    EXPECT_EQ(fake.Produced(), produced + 2);  // still the small camera's frames
  }
}

// Unplugged: the last picture and the base stay, the device is let go and the
// ticks stop; back with the same identity, it runs on without a question; a
// camera with another identity is not taken for it.
TEST_F(CameraSwitchTest, AnUnpluggedCameraComesBackByItsIdentityOnly) {
  ASSERT_EQ(connection.OpenFirstCamera(v4l2, prompter), OpenOutcome::kRunning);
  Tick(4);
  const auto base = Bytes(store.base);
  const auto picture = Bytes(store.output);
  fake.Unplug("/dev/video0");
  Tick();
  ASSERT_TRUE(calls.lost);
  EXPECT_TRUE(connection.IsLost());
  EXPECT_EQ(connection.LostName(), "/dev/video0: Small");
  EXPECT_FALSE(timer.running);
  EXPECT_EQ(fake.openFds, 0);  // the dead descriptor is closed
  EXPECT_EQ(Bytes(store.output), picture);
  const size_t asked = fake.calls;
  connection.GrabFrame();
  EXPECT_EQ(fake.calls, asked);

  // Another camera where it was: not it.
  fake.AddDevice("/dev/video0", FakeCamera("Small", "usb-9", V4L2_PIX_FMT_YUYV, 320, 240));
  EXPECT_EQ(choices.FindAgain(connection.LostIdentity()), nullptr);
  EXPECT_TRUE(connection.IsLost());

  fake.AddDevice("/dev/video5", FakeCamera("Small", "usb-1", V4L2_PIX_FMT_YUYV, 320, 240));
  auto back = choices.FindAgain(connection.LostIdentity());
  ASSERT_NE(back, nullptr);
  ASSERT_TRUE(back->Connect());
  prompter.log.clear();
  ASSERT_TRUE(connection.Resume(std::move(back)));
  EXPECT_TRUE(prompter.log.empty());  // no dialog, no base prompt
  EXPECT_FALSE(connection.IsLost());
  EXPECT_TRUE(timer.running);
  EXPECT_EQ(Bytes(store.base), base);
  const int notices = calls.notices;
  Tick(3);
  EXPECT_EQ(calls.notices, notices);  // the base is the one it had
  EXPECT_EQ(connection.driver()->Name(), "/dev/video5: Small");
}

TEST_F(CameraSwitchTest, ACameraBackInAnotherSizeIsNotResumed) {
  ASSERT_EQ(connection.OpenFirstCamera(v4l2, prompter), OpenOutcome::kRunning);
  Tick(2);
  fake.Unplug("/dev/video0");
  Tick();
  ASSERT_TRUE(connection.IsLost());
  fake.AddDevice("/dev/video0", FakeCamera("Small", "usb-1", V4L2_PIX_FMT_YUYV, 640, 480));
  auto back = choices.FindAgain(connection.LostIdentity());
  ASSERT_NE(back, nullptr);
  ASSERT_TRUE(back->Connect());
  EXPECT_FALSE(connection.Resume(std::move(back)));
  EXPECT_TRUE(connection.IsLost());
  EXPECT_EQ(fake.openFds, 0);
  // It is there to be chosen again, through the dialog.
  ASSERT_EQ(SwitchTo("/dev/video0: Small"), OpenOutcome::kRunning);
  EXPECT_EQ(store.width, 640);
  EXPECT_FALSE(connection.IsLost());
}

// A camera busy with another program at start: named, and the next one is taken.
TEST_F(CameraSwitchTest, ABusyCameraAtStartIsNamedAndTheNextOneTaken) {
  fake.Device("/dev/video0").busy = true;
  std::vector<CameraRefusal> refused;
  ASSERT_EQ(connection.OpenFirstCamera(v4l2, prompter, &refused), OpenOutcome::kRunning);
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0].name, "/dev/video0");
  EXPECT_EQ(refused[0].problem, CameraProblem::kBusy);
  EXPECT_EQ(connection.driver()->Name(), "/dev/video2: HD");
  EXPECT_EQ(store.width, 1280);
}

}  // namespace
}  // namespace lumiflic
