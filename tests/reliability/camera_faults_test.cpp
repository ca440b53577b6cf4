// Camera faults seen from the frame pipeline: the in-process V4L2 device behind the
// real driver, its frames handed to OnFrameArrived inside the tick as the camera
// connection does.
#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <cerrno>
#include <map>
#include <vector>

#include "capture/v4l2/fake_v4l2.h"  // tests/capture/v4l2
#include "capture/v4l2/v4l2_driver.h"
#include "effects/effects.h"
#include "pipeline/frame_cycle.h"
#include "pipeline/yuy2.h"
#include "support/cycle_fixture.h"

namespace lumiflic {
namespace {

using testing::Bytes;
using testing::FakeDevice;
using testing::FakeFormat;
using testing::FakeV4l2;

constexpr char kCam[] = "/dev/video0";

// The fake device, except that the requests in `refuse` fail with their errno.
class RefusingSyscalls final : public V4l2Syscalls {
 public:
  explicit RefusingSyscalls(FakeV4l2& fake) : fake_(fake) {}
  std::map<unsigned long, int> refuse;

  int Open(const char* path, int flags) override { return fake_.Open(path, flags); }
  int Close(int fd) override { return fake_.Close(fd); }
  int Ioctl(int fd, unsigned long request, void* arg) override {
    if (auto it = refuse.find(request); it != refuse.end()) {
      errno = it->second;
      return -1;
    }
    return fake_.Ioctl(fd, request, arg);
  }
  void* Mmap(size_t length, int prot, int flags, int fd, int64_t offset) override {
    return fake_.Mmap(length, prot, flags, fd, offset);
  }
  int Munmap(void* addr, size_t length) override { return fake_.Munmap(addr, length); }
  int Poll(pollfd* fds, nfds_t count, int timeoutMs) override {
    return fake_.Poll(fds, count, timeoutMs);
  }

 private:
  FakeV4l2& fake_;
};

// The tick's grab asks the driver; a delivered frame goes into the store with the
// capture buffer's length, as the frame callback hands it on.
class CameraCycle final : public FrameCycleCalls, public FrameReceiver {
 public:
  CameraCycle(FrameStore& store, CaptureDriver& driver) : store_(store), driver_(driver) {}
  void GrabFrame() override { driver_.GrabFrame(*this); }
  void OnFrame(const FrameView& h) override {
    ++frames;
    OnFrameArrived(store_, h.data, h.bufferLength, *this);
  }
  void NotifyBaseRegistered() override { ++notices; }
  void RepaintNow() override { ++repaints; }

  int frames = 0;
  int notices = 0;
  int repaints = 0;

 private:
  FrameStore& store_;
  CaptureDriver& driver_;
};

FakeFormat Format(uint32_t fourcc, std::vector<std::pair<uint32_t, uint32_t>> sizes) {
  FakeFormat f;
  f.fourcc = fourcc;
  f.sizes = std::move(sizes);
  f.description = "format";
  return f;
}

class CameraFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every frame a different picture: byte i of frame s is (i * 7 + s * 31).
    fake.fill = [](uint8_t* data, const v4l2_pix_format& pix, uint32_t sequence) {
      for (uint32_t i = 0; i < pix.sizeimage; ++i)
        data[i] = static_cast<uint8_t>(i * 7 + sequence * 31);
    };
  }
  void Start(std::vector<FakeFormat> formats, FakeDevice device = {}) {
    device.formats = std::move(formats);
    fake.AddDevice(kCam, std::move(device));
    ASSERT_TRUE(driver.Connect());
    ASSERT_EQ(ConfigureFrameStore(store, driver.CurrentFormat()), ConfigureResult::kOk);
  }
  void Tick() { RunFrameTick(store, state, cycle, kEffectTable); }
  bool NoWaitSince(size_t polls) const {
    for (size_t i = polls; i < fake.pollTimeouts.size(); ++i) {
      if (fake.pollTimeouts[i] != 0) return false;
    }
    return true;
  }

  FakeV4l2 fake;
  RefusingSyscalls calls{fake};
  V4l2Driver driver{kCam, calls};
  FrameStore store;
  EffectState state;
  CameraCycle cycle{store, driver};
};

// Unplugged mid-run: no frame arrives, the view keeps painting the last picture,
// and after the first failed request the ticks ask the device nothing at all.
TEST_F(CameraFaults, UnpluggedMidRunKeepsTheLastPictureAndAsksNothingMore) {
  // The relief effects smooth current in place on every tick, so with no new frame
  // their picture goes on changing; these modes repaint the same one.
  for (EffectMode mode : {EffectMode::kPlain, EffectMode::kNegative, EffectMode::kSepia}) {
    SCOPED_TRACE(static_cast<int>(mode));
    FakeV4l2 f;
    f.fill = fake.fill;
    FakeDevice d;
    d.formats = {Format(V4L2_PIX_FMT_YUYV, {{16, 12}})};
    f.AddDevice(kCam, d);
    V4l2Driver drv(kCam, f);
    ASSERT_TRUE(drv.Connect());
    FrameStore s;
    ASSERT_EQ(ConfigureFrameStore(s, drv.CurrentFormat()), ConfigureResult::kOk);
    EffectState e;
    e.mode = mode;
    CameraCycle c(s, drv);
    for (int i = 0; i < 6; ++i) {
      f.Produce();
      RunFrameTick(s, e, c, kEffectTable);
    }
    ASSERT_EQ(c.frames, 6);
    const auto current = Bytes(s.current), output = Bytes(s.output);

    f.Produce();  // a frame was finished just before the cable came out
    f.Unplug();
    RunFrameTick(s, e, c, kEffectTable);
    EXPECT_TRUE(drv.IsGone());
    const size_t asked = f.calls, polls = f.pollTimeouts.size();
    for (int i = 0; i < 500; ++i) RunFrameTick(s, e, c, kEffectTable);
    EXPECT_EQ(c.frames, 6);
    EXPECT_EQ(f.calls, asked);  // not one system call more, so no waiting either
    EXPECT_EQ(f.pollTimeouts.size(), polls);
    EXPECT_EQ(c.repaints, 6 + 1 + 500);  // the view still repaints every tick
    EXPECT_EQ(Bytes(s.current), current);
    EXPECT_EQ(Bytes(s.output), output);
    EXPECT_EQ(Bytes(s.history[0]), output);
    EXPECT_EQ(s.frameCounter, 4);
  }
}

TEST_F(CameraFaults, UnpluggedOnTheBaseTickRegistersNoBase) {
  Start({Format(V4L2_PIX_FMT_YUYV, {{8, 6}})});
  fake.Produce();
  Tick();
  ASSERT_EQ(store.frameCounter, 1);
  fake.Unplug();
  const size_t polls = fake.pollTimeouts.size();
  Tick();
  Tick();
  EXPECT_TRUE(NoWaitSince(polls));
  EXPECT_EQ(cycle.notices, 0);
  EXPECT_EQ(Bytes(store.base), std::vector<uint8_t>(store.base.size(), 0));
}

// A short, empty or error-flagged buffer delivers no frame: the picture of the
// last sound frame stays, and the next sound one comes through.
TEST_F(CameraFaults, BrokenBuffersDeliverNoFrameToTheStore) {
  Start({Format(V4L2_PIX_FMT_YUYV, {{8, 6}})});
  const uint32_t frameBytes = 8 * 6 * 2;
  for (int i = 0; i < 5; ++i) {
    fake.Produce();
    Tick();
  }
  const auto current = Bytes(store.current);
  const struct {
    const char* what;
    uint32_t bytesUsed;
    bool error;
  } broken[] = {{"short by one", frameBytes - 1, false},
                {"half", frameBytes / 2, false},
                {"empty", 0, false},
                {"error flag", UINT32_MAX, true},
                {"error flag, full length", frameBytes, true}};
  for (auto b : broken) {
    SCOPED_TRACE(b.what);
    ASSERT_TRUE(fake.Produce(b.bytesUsed, b.error));
    const int frames = cycle.frames;
    Tick();
    EXPECT_EQ(cycle.frames, frames);
    EXPECT_EQ(Bytes(store.current), current);
  }
  fake.Produce();
  Tick();
  EXPECT_EQ(cycle.frames, 6);
  EXPECT_NE(Bytes(store.current), current);
}

// A broken frame on the second tick leaves the base unregistered; nothing later
// registers it until the user asks again.
TEST_F(CameraFaults, BrokenFrameOnTheBaseTick) {
  Start({Format(V4L2_PIX_FMT_BGR24, {{8, 6}})});
  fake.Produce();
  Tick();
  fake.Produce(0, true);
  Tick();
  for (int i = 0; i < 3; ++i) {
    fake.Produce();
    Tick();
  }
  EXPECT_EQ(cycle.notices, 0);
  RestartBaseRegistration(store);
  fake.Produce();
  Tick();
  fake.Produce();
  Tick();
  EXPECT_EQ(cycle.notices, 1);
  EXPECT_EQ(Bytes(store.base), Bytes(store.current));
}

// A device whose buffers are smaller than the frame they claim never delivers.
TEST_F(CameraFaults, BuffersSmallerThanTheFrameNeverDeliver) {
  FakeDevice d;
  d.bufferShortfall = 5;
  fake.fill = nullptr;  // the pattern would write the whole claimed frame
  Start({Format(V4L2_PIX_FMT_BGR24, {{8, 6}})}, d);
  for (int i = 0; i < 20; ++i) {
    fake.Produce();
    Tick();
  }
  EXPECT_EQ(cycle.frames, 0);
  EXPECT_EQ(Bytes(store.current), std::vector<uint8_t>(store.current.size(), 0));
}

// The device takes another size than the one asked for: the store is sized from
// what was read back, so every frame fills it exactly.
TEST_F(CameraFaults, SizeTheDeviceChoseIsTheSizeOfTheStore) {
  fake.AddDevice(kCam, FakeDevice{"Fake Camera",
                                  V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING,
                                  0,
                                  false,
                                  {Format(V4L2_PIX_FMT_YUYV, {{320, 240}, {640, 480}})}});
  ASSERT_TRUE(driver.Connect());
  DriverFormat asked;
  asked.pixelFormat = V4L2_PIX_FMT_YUYV;
  asked.width = 700;
  asked.height = 500;
  EXPECT_TRUE(driver.SetFormat(asked));
  const VideoFormat taken = driver.CurrentFormat();
  EXPECT_EQ(taken.width, 640);
  EXPECT_EQ(taken.height, 480);
  ASSERT_EQ(ConfigureFrameStore(store, taken), ConfigureResult::kOk);
  fake.Produce();
  Tick();
  ASSERT_EQ(cycle.frames, 1);
  std::vector<uint8_t> raw(640 * 480 * 2);
  fake.fill(raw.data(), fake.Device(kCam).pix, 0);
  std::vector<uint8_t> expected(store.current.size());
  ConvertYuy2ToBgrReference(raw.data(), expected.data(), store.width, store.height);
  EXPECT_EQ(Bytes(store.current), expected);
}

// A refused S_FMT leaves the old format in place and the camera streaming in it.
TEST_F(CameraFaults, RefusedFormatKeepsTheOldOneStreaming) {
  for (int error : {EINVAL, EBUSY, EIO}) {
    SCOPED_TRACE(error);
    FakeV4l2 f;
    FakeDevice d;
    d.formats = {Format(V4L2_PIX_FMT_YUYV, {{320, 240}, {640, 480}}),
                 Format(V4L2_PIX_FMT_BGR24, {{320, 240}})};
    f.AddDevice(kCam, d);
    RefusingSyscalls refusing(f);
    V4l2Driver drv(kCam, refusing);
    ASSERT_TRUE(drv.Connect());
    const VideoFormat before = drv.CurrentFormat();
    refusing.refuse[VIDIOC_S_FMT] = error;
    DriverFormat asked;
    asked.pixelFormat = V4L2_PIX_FMT_BGR24;
    asked.width = 320;
    asked.height = 240;
    EXPECT_FALSE(drv.SetFormat(asked));
    const VideoFormat after = drv.CurrentFormat();
    EXPECT_TRUE(after == before);
    FrameStore s;
    ASSERT_EQ(ConfigureFrameStore(s, after), ConfigureResult::kOk);
    EffectState e;
    CameraCycle c(s, drv);
    f.Produce();
    RunFrameTick(s, e, c, kEffectTable);
    EXPECT_EQ(c.frames, 1);
  }
}

// The device changes its size under a store that stays as it was configured
// (nothing configures it twice): longer frames are cut at the store's buffers,
// shorter ones leave the rest of the picture as it was.
TEST_F(CameraFaults, SizeChangedUnderARunningStoreStaysWithinItsBuffers) {
  struct Case {
    uint32_t fourcc;
    std::pair<uint32_t, uint32_t> from, to;
  };
  for (Case k : {Case{V4L2_PIX_FMT_YUYV, {320, 240}, {640, 480}},
                 Case{V4L2_PIX_FMT_YUYV, {640, 480}, {320, 240}},
                 Case{V4L2_PIX_FMT_BGR24, {320, 240}, {640, 480}},
                 Case{V4L2_PIX_FMT_BGR24, {640, 480}, {320, 240}}}) {
    SCOPED_TRACE(std::to_string(k.from.first) + " to " + std::to_string(k.to.first));
    FakeV4l2 f;
    f.fill = fake.fill;
    FakeDevice d;
    d.formats = {Format(k.fourcc, {k.from, k.to})};
    f.AddDevice(kCam, d);
    V4l2Driver drv(kCam, f);
    ASSERT_TRUE(drv.Connect());
    FrameStore s;
    ASSERT_EQ(ConfigureFrameStore(s, drv.CurrentFormat()), ConfigureResult::kOk);
    EffectState e;
    e.mode = EffectMode::kEngraving;
    CameraCycle c(s, drv);
    f.Produce();
    RunFrameTick(s, e, c, kEffectTable);
    DriverFormat to;
    to.pixelFormat = k.fourcc;
    to.width = k.to.first;
    to.height = k.to.second;
    ASSERT_TRUE(drv.SetFormat(to));
    for (int i = 0; i < 3; ++i) {
      f.Produce();
      RunFrameTick(s, e, c, kEffectTable);
    }
    EXPECT_EQ(c.frames, 4);
    EXPECT_EQ(s.width, k.from.first);
    EXPECT_EQ(Bytes(s.history[0]), Bytes(s.output));
  }
}

}  // namespace
}  // namespace lumiflic
