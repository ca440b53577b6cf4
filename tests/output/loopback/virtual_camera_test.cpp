#include "output/loopback/virtual_camera.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "fake_loopback.h"
#include "pipeline/video_format.h"

namespace lumiflic {
namespace {

constexpr char kPath[] = "/dev/video9";

void Configure(FrameStore& store, int w, int h, uint8_t fill) {
  ASSERT_EQ(ConfigureFrameStore(store, MakeBgr24Format(w, h)), ConfigureResult::kOk);
  std::fill(store.output.data(), store.output.data() + store.PictureBytes(), fill);
}

bool WaitFor(const std::function<bool()>& done) {
  for (int i = 0; i < 5000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

TEST(VirtualCamera, WithoutADeviceNamedTakesTheFirstLoopbackDevice) {
  FakeLoopback fake;
  fake.AddNode("/dev/video0").driver = "uvcvideo";
  fake.AddNode(kPath);
  FrameStore store;
  Configure(store, 64, 48, 10);
  VirtualCamera camera(fake);
  EXPECT_FALSE(camera.TurnOn("", store));
  EXPECT_TRUE(camera.On());
  EXPECT_EQ(camera.Path(), kPath);
  fake.SetWriteLimit(1);
  EXPECT_FALSE(camera.AfterTick(store));
  EXPECT_TRUE(WaitFor([&] { return fake.Writes(kPath) == 1; }));
  camera.TurnOff();
  EXPECT_FALSE(camera.On());
}

TEST(VirtualCamera, ThePictureThereIsGoesOutAtOnceNotAfterTheNextTick) {
  // Turned on while a box holds the ticks: a reader gets the last painted picture.
  FakeLoopback fake;
  FakeLoopbackNode& node = fake.AddNode(kPath);
  FrameStore store;
  Configure(store, 64, 48, 77);
  store.frameCounter = 1;
  VirtualCamera camera(fake);
  fake.SetWriteLimit(1);
  ASSERT_FALSE(camera.TurnOn(kPath, store));
  EXPECT_TRUE(WaitFor([&] { return fake.Writes(kPath) == 1; }));
  camera.TurnOff();
  ASSERT_EQ(node.frames.size(), 1u);
  // 77,77,77 as YUYV: no black frame of a store nothing was painted into.
  EXPECT_NE(node.frames[0][0], 16);

  // Before any tick there is no picture yet: nothing goes out until the first.
  FrameStore fresh;
  Configure(fresh, 64, 48, 0);
  fake.SetWriteLimit(2);
  ASSERT_FALSE(camera.TurnOn(kPath, fresh));
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(fake.Writes(kPath), 1u);
  camera.TurnOff();
}

TEST(VirtualCamera, NoLoopbackDeviceAtAllStaysOff) {
  FakeLoopback fake;
  fake.AddNode("/dev/video0").driver = "uvcvideo";
  FrameStore store;
  Configure(store, 64, 48, 10);
  VirtualCamera camera(fake);
  const auto fault = camera.TurnOn("", store);
  ASSERT_TRUE(fault);
  EXPECT_EQ(fault->kind, LoopbackFaultKind::kNoDevice);
  EXPECT_TRUE(fault->path.empty());
  EXPECT_FALSE(camera.On());
  EXPECT_FALSE(camera.AfterTick(store));
}

TEST(VirtualCamera, ANewPictureSizeStartsANewSession) {
  FakeLoopback fake;
  FakeLoopbackNode& node = fake.AddNode(kPath);
  FrameStore store;
  Configure(store, 64, 48, 10);
  VirtualCamera camera(fake);
  ASSERT_FALSE(camera.TurnOn(kPath, store));
  fake.SetWriteLimit(1);
  camera.AfterTick(store);
  ASSERT_TRUE(WaitFor([&] { return fake.Writes(kPath) == 1; }));
  Configure(store, 32, 24, 20);
  // The new session's first frame goes out at once; the limit holds the rest.
  EXPECT_FALSE(camera.AfterTick(store));
  ASSERT_TRUE(WaitFor([&] { return fake.Writes(kPath) == 2; }));
  camera.TurnOff();
  EXPECT_EQ(node.frames[1].size(), 32u * 24 * 2);
}

TEST(VirtualCamera, DeclaresTheCamerasRateAndSendsEachCameraFrameOnce) {
  FakeLoopback fake;
  FakeLoopbackNode& node = fake.AddNode(kPath);
  FrameStore store;
  Configure(store, 64, 48, 10);
  VirtualCamera camera(fake);
  fake.SetWriteLimit(0);  // the clock stands still: no repeats
  ASSERT_FALSE(camera.TurnOn(kPath, store, 60));
  EXPECT_EQ(node.timePerFrame.numerator, 1u);
  EXPECT_EQ(node.timePerFrame.denominator, 60u);
  camera.AfterTick(store, 60, 1000);
  ASSERT_TRUE(WaitFor([&] { return fake.Writes(kPath) == 1; }));
  // A tick without a new camera frame sends nothing.
  camera.AfterTick(store, 60, 1000);
  camera.AfterTick(store, 60, 2000);
  ASSERT_TRUE(WaitFor([&] { return fake.Writes(kPath) == 2; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(fake.Writes(kPath), 2u);
  // Another camera (or format) with another rate: a new session that declares it.
  EXPECT_FALSE(camera.AfterTick(store, 25, 3000));
  ASSERT_TRUE(WaitFor([&] { return fake.Writes(kPath) == 3; }));
  EXPECT_EQ(node.timePerFrame.denominator, 25u);
  EXPECT_EQ(camera.FramesPerSecond(), 25);
  camera.TurnOff();
  // A camera that does not say its rate: readers are told the default.
  ASSERT_FALSE(camera.TurnOn(kPath, store, 0));
  EXPECT_EQ(node.timePerFrame.denominator,
            static_cast<uint32_t>(VirtualCamera::kDefaultFramesPerSecond));
  camera.TurnOff();
}

TEST(VirtualCamera, AFaultTurnsItOffAndIsToldOnce) {
  FakeLoopback fake;
  fake.AddNode(kPath);
  fake.RemoveAfter(kPath, 1);
  FrameStore store;
  Configure(store, 64, 48, 10);
  VirtualCamera camera(fake);
  ASSERT_FALSE(camera.TurnOn(kPath, store));
  camera.AfterTick(store);
  std::optional<LoopbackFault> fault;
  ASSERT_TRUE(WaitFor([&] { return (fault = camera.AfterTick(store)).has_value(); }));
  EXPECT_EQ(fault->kind, LoopbackFaultKind::kRemoved);
  EXPECT_FALSE(camera.On());
  EXPECT_FALSE(camera.AfterTick(store));
}

}  // namespace
}  // namespace lumiflic
