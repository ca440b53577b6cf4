// The start-up probe on V4L2 cameras that do not answer: the connection with the
// V4L2 driver and its in-process devices.
#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "capture/camera_connection.h"
#include "capture/connection_fakes.h"  // tests/capture
#include "capture/v4l2/fake_v4l2.h"    // tests/capture/v4l2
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

struct Calls final : FrameCycleCalls {
  void GrabFrame() override { connection->GrabFrame(); }
  void NotifyBaseRegistered() override { ++notices; }
  void RepaintNow() override {}
  CameraConnection* connection = nullptr;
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

// The connection on V4L2 drivers of in-process devices; the format dialog is
// confirmed as it stands.
struct Probe {
  Probe() { calls.connection = &connection; }

  OpenOutcome Open(std::vector<std::string> paths) {
    source = std::make_unique<V4l2DriverSource>(std::move(paths), fake);
    return connection.OpenFirstCamera(*source, prompter);
  }

  FakeV4l2 fake;
  std::unique_ptr<V4l2DriverSource> source;
  testing::SeenLog seen;
  testing::RecordingPrompter prompter{seen};
  testing::RecordingTimer timer{seen};
  FrameStore store;
  EffectState effects;
  Calls calls;
  CameraConnection connection{store, effects, calls, timer};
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
  ASSERT_EQ(p.Open({"/dev/video0", "/dev/video1", "/dev/video2", "/dev/video3"}),
            OpenOutcome::kRunning);
  EXPECT_EQ(p.connection.driver()->Name().rfind("/dev/video3", 0), 0u);
  EXPECT_EQ(p.seen, (testing::SeenLog{"format dialog", "base prompt", "timer 250"}));
  ASSERT_TRUE(p.store.configured());
  EXPECT_EQ(p.store.width, 16);
  EXPECT_EQ(p.fake.openFds, 1);  // only the camera that answered stays open

  p.fake.Produce();
  RunFrameTick(p.store, p.effects, p.calls, kEffectTable);
  EXPECT_NE(Bytes(p.store.current), std::vector<uint8_t>(p.store.current.size(), 0));
  p.connection.Close();
  EXPECT_EQ(p.fake.openFds, 0);
}

// The camera is streaming for another program: it answers the open but not the
// buffer request, so it counts as not answering.
TEST(CameraProbe, CameraInUseElsewhereDoesNotAnswer) {
  Probe p;
  p.fake.AddDevice("/dev/video0", Camera());
  V4l2Driver other("/dev/video0", p.fake);
  ASSERT_TRUE(other.Connect());
  EXPECT_EQ(p.Open({"/dev/video0"}), OpenOutcome::kNoCamera);
  EXPECT_TRUE(p.seen.empty());
  EXPECT_EQ(p.fake.openFds, 1);  // only the other program's
}

TEST(CameraProbe, NoCameraAnsweringEndsWithTheMessage) {
  Probe p;
  p.fake.AddDevice("/dev/video0", Camera(/*busy=*/true));
  p.fake.AddDevice("/dev/video1", Camera(/*busy=*/true));
  EXPECT_EQ(p.Open({"/dev/video0", "/dev/video1"}), OpenOutcome::kNoCamera);
  EXPECT_TRUE(p.seen.empty()) << "no dialog, no prompt, no timer";
  EXPECT_FALSE(p.store.configured());
  EXPECT_EQ(p.fake.openFds, 0);
}

// Unplugged while running: the ticks go on without frames, the picture stays,
// and the device is asked nothing more.
TEST(CameraProbe, UnpluggedWhileRunningThroughTheConnection) {
  Probe p;
  p.fake.AddDevice("/dev/video0", Camera());
  ASSERT_EQ(p.Open({"/dev/video0"}), OpenOutcome::kRunning);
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
  p.connection.Close();
  EXPECT_EQ(p.fake.openFds, 0);
}

}  // namespace
}  // namespace lumiflic
