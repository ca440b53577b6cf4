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
