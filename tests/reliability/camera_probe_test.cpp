// The start-up probe on V4L2 cameras that do not answer: the connection with real
// capture-window cores, the V4L2 driver and its in-process devices.
#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "capture/camera_connection.h"
#include "capture/capture_window.h"
#include "capture/v4l2/fake_v4l2.h"  // tests/capture/v4l2
#include "capture/v4l2/v4l2_driver.h"
#include "effects/effects.h"
#include "pipeline/frame_cycle.h"
#include "support/cycle_fixture.h"

namespace lumiflic {
namespace {

using testing::Bytes;
using testing::FakeDevice;
using testing::FakeFormat;
using testing::FakeV4l2;

// Just enough of a window system: capture windows are real cores on `drivers`, the
// format dialog is confirmed as it stands, and messages are kept.
class Windows final : public WindowSystem, public CaptureWindowUi {
 public:
  explicit Windows(DriverSource& drivers) : drivers_(drivers) {}

  void SetFrameLargeIcon() override {}
  CaptureWindowId CreateCaptureWindow(const CaptureWindowParams&) override {
    const CaptureWindowId id = next_++;
    windows_[id] = std::make_unique<CaptureWindowCore>(id, drivers_, *this);
    return id;
  }
  bool IsWindow(CaptureWindowId w) override { return windows_.count(w) != 0; }
  intptr_t SendCaptureRequest(CaptureWindowId w, const CaptureRequest& r) override {
    if (r.message == CaptureMessage::kDriverConnect) connects.push_back(r.wParam);
    return windows_.at(w)->Handle(r);
  }
  void DestroyWindow(CaptureWindowId w) override { windows_.erase(w); }
  void ShowWindowNoActivate(CaptureWindowId) override {}
  void DisableCloseItem(CaptureWindowId) override {}
  ScreenRect ViewWindowRect() override { return {0, 0, 320, 240}; }
  void MoveFrame(int32_t, int32_t, int32_t, int32_t) override {}
  void PostCloseFrame() override { ++closeRequests; }
  void SetTimer(uint32_t, uint32_t) override { ++timersSet; }
  void KillTimer(uint32_t) override {}
  void ShowMessageBox(const std::string& text, MessageBoxStyle) override {
    messages.push_back(text);
  }
  bool ShowFormatDialog(CaptureDriver&) override {
    ++dialogs;
    return true;
  }
  void ShowFrame(const VideoFormat&, const FrameView&, bool) override {}

  std::vector<uintptr_t> connects;
  std::vector<std::string> messages;
  int closeRequests = 0, timersSet = 0, dialogs = 0;

 private:
  DriverSource& drivers_;
  std::map<CaptureWindowId, std::unique_ptr<CaptureWindowCore>> windows_;
  CaptureWindowId next_ = 1;
};

struct Calls final : FrameCycleCalls {
  void GrabFrame() override { lumiflic::GrabFrame(*context); }
  void NotifyBaseRegistered() override { ++notices; }
  void RepaintNow() override {}
  CameraContext* context = nullptr;
  int notices = 0;
};

FakeDevice Camera(bool busy = false) {
  FakeDevice d;
  d.busy = busy;
  FakeFormat f;
  f.fourcc = V4L2_PIX_FMT_YUYV;
  f.sizes = {{16, 12}};
  d.formats = {f};
  return d;
}

struct Probe {
  FakeV4l2 fake;
  std::unique_ptr<V4l2DriverSource> source;
  std::unique_ptr<Windows> windows;
  CameraConnection connection;
  FrameStore store;
  EffectState effects;
  Calls calls;
  std::unique_ptr<CameraContext> context;

  void Open(std::vector<std::string> paths) {
    source = std::make_unique<V4l2DriverSource>(std::move(paths), fake);
    windows = std::make_unique<Windows>(*source);
    context = std::make_unique<CameraContext>(connection, store, effects, *windows, calls);
    calls.context = context.get();
    OpenCameraConnection(*context);
  }
};

// A camera busy with another program, one that is not a camera at all and an
// absent node do not answer; the probe goes on to the next and runs with it.
TEST(CameraProbe, DevicesThatDoNotAnswerAreSkipped) {
  Probe p;
  p.fake.AddDevice("/dev/video0", Camera(/*busy=*/true));
  FakeDevice output = Camera();
  output.capabilities = V4L2_CAP_VIDEO_OUTPUT | V4L2_CAP_STREAMING;
  p.fake.AddDevice("/dev/video1", output);
  p.fake.AddDevice("/dev/video3", Camera());
  p.Open({"/dev/video0", "/dev/video1", "/dev/video2", "/dev/video3"});
  EXPECT_EQ(p.windows->connects.front(), 0u);
  EXPECT_EQ(p.connection.driverIndex, 3);
  EXPECT_EQ(p.windows->closeRequests, 0);
  EXPECT_EQ(p.windows->dialogs, 1);
  ASSERT_TRUE(p.store.configured());
  EXPECT_EQ(p.store.width, 16);
  EXPECT_EQ(p.fake.openFds, 1);  // only the camera that answered stays open

  p.fake.Produce();
  RunFrameTick(p.store, p.effects, p.calls, kEffectTable);
  EXPECT_NE(Bytes(p.store.current), std::vector<uint8_t>(p.store.current.size(), 0));
  CloseCameraConnection(*p.context);
  EXPECT_EQ(p.fake.openFds, 0);
}

// The camera is streaming for another program: it answers the open but not the
// buffer request, so it counts as not answering.
TEST(CameraProbe, CameraInUseElsewhereDoesNotAnswer) {
  Probe p;
  p.fake.AddDevice("/dev/video0", Camera());
  V4l2Driver other("/dev/video0", p.fake);
  ASSERT_TRUE(other.Connect());
  p.Open({"/dev/video0"});
  EXPECT_EQ(p.connection.driverIndex, -1);
  ASSERT_EQ(p.windows->messages.size(), 1u);
  EXPECT_EQ(p.windows->messages[0], kNoCaptureDeviceMessage);
  EXPECT_EQ(p.fake.openFds, 1);  // only the other program's
}

TEST(CameraProbe, NoCameraAnsweringEndsWithTheMessage) {
  Probe p;
  p.fake.AddDevice("/dev/video0", Camera(/*busy=*/true));
  p.fake.AddDevice("/dev/video1", Camera(/*busy=*/true));
  p.Open({"/dev/video0", "/dev/video1"});
  EXPECT_EQ(p.connection.driverIndex, -1);
  EXPECT_EQ(p.windows->connects.size(), 10u);
  ASSERT_EQ(p.windows->messages.size(), 1u);
  EXPECT_EQ(p.windows->messages[0], kNoCaptureDeviceMessage);
  EXPECT_EQ(p.windows->closeRequests, 1);
  EXPECT_EQ(p.windows->timersSet, 0);
  EXPECT_FALSE(p.store.configured());
  EXPECT_EQ(p.fake.openFds, 0);
}

// Unplugged while running: the ticks go on without frames, the picture stays,
// and the device is asked nothing more.
TEST(CameraProbe, UnpluggedWhileRunningThroughTheConnection) {
  Probe p;
  p.fake.AddDevice("/dev/video0", Camera());
  p.Open({"/dev/video0"});
  ASSERT_EQ(p.connection.driverIndex, 0);
  for (int i = 0; i < 5; ++i) {
    p.fake.Produce();
    RunFrameTick(p.store, p.effects, p.calls, kEffectTable);
  }
  const auto output = Bytes(p.store.output);
  p.fake.Unplug();
  RunFrameTick(p.store, p.effects, p.calls, kEffectTable);
  const size_t asked = p.fake.calls;
  for (int i = 0; i < 200; ++i) RunFrameTick(p.store, p.effects, p.calls, kEffectTable);
  EXPECT_EQ(p.fake.calls, asked);
  EXPECT_EQ(Bytes(p.store.output), output);
  CloseCameraConnection(*p.context);
  EXPECT_EQ(p.fake.openFds, 0);
}

}  // namespace
}  // namespace lumiflic
