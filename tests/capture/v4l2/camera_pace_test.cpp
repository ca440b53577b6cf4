// Sessions at the camera's own pace, on the demo camera and on a fake V4L2 camera:
// the connection, the driver's thread and the frame cycle, with the wakes standing in
// for the window's event loop.
#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <chrono>
#include <thread>

#include "capture/camera_connection.h"
#include "capture/demo_driver.h"
#include "capture/v4l2/v4l2_driver.h"
#include "effects/effects.h"
#include "fake_v4l2.h"
#include "pipeline/frame_cycle.h"
#include "support/paced_timer.h"

namespace lumiflic {
namespace {

using testing::FakeCamera;
using testing::FakeV4l2;
using testing::PacedTimer;

struct Prompter final : CameraPrompter {
  bool ChooseFormat(CaptureDriver&) override { return true; }
  void TellUnsupportedFormat() override {}
  void PromptBaseShot() override {}
};

struct Calls final : FrameCycleCalls {
  void GrabFrame() override {
    if (connection->GrabFrame()) {
      ++frames;
      if (connection->LastCaptureNs() <= lastCaptureNs) ++backwards;
      lastCaptureNs = connection->LastCaptureNs();
    }
  }
  void NotifyBaseRegistered() override {}
  void RepaintNow() override { ++ticks; }
  CameraConnection* connection = nullptr;
  int ticks = 0;
  int frames = 0;     // ticks that got a new camera frame
  int backwards = 0;  // frames not newer than the one before
  int64_t lastCaptureNs = 0;
};

class CameraPaceTest : public ::testing::Test {
 protected:
  CameraPaceTest() { calls.connection = &connection; }
  void Tick() { RunFrameTick(store, effects, calls, kEffectTable); }
  // One tick for each of `n` wakes, as the event loop runs them.
  void TickOnWakes(int n) {
    for (int i = 0; i < n; ++i) {
      ASSERT_TRUE(timer.TakeWake()) << "no wake for tick " << i;
      Tick();
    }
  }

  Prompter prompter;
  PacedTimer timer;
  FrameStore store;
  EffectState effects;
  Calls calls;
  CameraConnection connection{store, effects, calls, timer};
};

// 320x240 runs at 60 fps: a frame every 17 ms.
TEST_F(CameraPaceTest, DemoCameraEachFrameOneTickASlowTickDropsAndTheIntervalStillTicks) {
  DemoDriverSource demo;
  ASSERT_EQ(connection.OpenFirstCamera(demo, prompter), OpenOutcome::kRunning);
  ASSERT_EQ(FramesPerSecond(connection.driver()->CurrentDriverFormat()), 60u);
  EXPECT_TRUE(timer.Running());  // the interval, as chosen by default
  EXPECT_FALSE(connection.FollowsCamera());

  connection.SetEveryCameraFrame(true);
  EXPECT_TRUE(connection.FollowsCamera());
  EXPECT_FALSE(timer.Running());
  constexpr int kFrames = 20;
  TickOnWakes(kFrames);
  EXPECT_EQ(calls.frames, kFrames);  // every wake found a new frame
  EXPECT_EQ(calls.backwards, 0);

  // A slow tick: 150 ms of frames, one tick waiting, not nine.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_EQ(timer.Pending(), 1);
  const uint32_t indexBefore = demo.state().frameIndex;
  TickOnWakes(1);
  // The newest frame, not the next: the ball has moved on by the frames dropped.
  EXPECT_GE(demo.state().frameIndex - indexBefore, 7u);
  EXPECT_EQ(timer.MostPending(), 1);

  // Back to the interval: the timer ticks, the camera wakes nobody.
  connection.SetEveryCameraFrame(false);
  EXPECT_TRUE(timer.Running());
  EXPECT_EQ(timer.PeriodMs(), kDefaultTickIntervalMs);
  timer.Forget();
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  EXPECT_EQ(timer.Pending(), 0);
  const int framesBefore = calls.frames;
  Tick();  // as the timer would
  EXPECT_EQ(calls.frames, framesBefore + 1);
}

TEST_F(CameraPaceTest, AnOutputOnFollowsTheCameraWhateverTheIntervalAndOffGoesBack) {
  DemoDriverSource demo;
  ASSERT_EQ(connection.OpenFirstCamera(demo, prompter), OpenOutcome::kRunning);
  connection.tickIntervalMs = 1000;
  connection.StartTickTimer();
  EXPECT_EQ(timer.PeriodMs(), 1000u);

  connection.SetOutputsOn(true);  // the virtual camera, or a recording
  EXPECT_FALSE(timer.Running());
  TickOnWakes(5);
  EXPECT_EQ(calls.frames, 5);

  // A dialog stops the ticks whatever the pace, and they come back in it.
  connection.StopTickTimer();
  timer.Forget();
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  EXPECT_EQ(timer.Pending(), 0);
  connection.StartTickTimer();
  TickOnWakes(3);

  connection.SetOutputsOn(false);
  EXPECT_TRUE(timer.Running());
  EXPECT_EQ(timer.PeriodMs(), 1000u);
  EXPECT_FALSE(connection.FollowsCamera());
  // The user's choice of the camera's pace stays when the outputs go off.
  connection.SetEveryCameraFrame(true);
  connection.SetOutputsOn(true);
  connection.SetOutputsOn(false);
  EXPECT_TRUE(connection.FollowsCamera());
  EXPECT_FALSE(timer.Running());
}

TEST_F(CameraPaceTest, FakeV4l2CameraEachFrameOneTickASlowTickDropsNeverQueues) {
  FakeV4l2 fake;
  fake.pollWaits = true;
  fake.AddDevice("/dev/video0", FakeCamera("Cam", "usb-1", V4L2_PIX_FMT_YUYV, 64, 48));
  V4l2DriverSource v4l2{fake, "/dev"};
  ASSERT_EQ(connection.OpenFirstCamera(v4l2, prompter), OpenOutcome::kRunning);
  connection.SetEveryCameraFrame(true);
  ASSERT_TRUE(connection.FollowsCamera());

  constexpr int kFrames = 10;
  for (int i = 0; i < kFrames; ++i) {
    ASSERT_TRUE(fake.Produce());
    TickOnWakes(1);
  }
  EXPECT_EQ(calls.frames, kFrames);
  EXPECT_EQ(calls.backwards, 0);

  // The tick falls behind by more frames than there are buffers.
  for (uint32_t i = 0; i < 2 * V4l2Driver::kBufferCount; ++i) {
    ASSERT_TRUE(fake.Produce()) << "the device ran out of buffers at " << i;
    for (int wait = 0; wait < 2000 && fake.Finished() != 0; ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  EXPECT_EQ(timer.Pending(), 1);
  TickOnWakes(1);
  EXPECT_EQ(static_cast<const V4l2Driver*>(connection.driver())->LastFrame().sequence,
            fake.Produced() - 1);
  EXPECT_EQ(timer.MostPending(), 1);
  EXPECT_EQ(connection.driver()->DroppedFrames(), 2 * V4l2Driver::kBufferCount - 1);

  // Unplugged while camera-paced: a wake, and the tick finds it gone.
  fake.Unplug();
  TickOnWakes(1);
  EXPECT_TRUE(connection.CheckLost());
}

}  // namespace
}  // namespace lumiflic
