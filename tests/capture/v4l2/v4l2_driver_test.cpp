#include "capture/v4l2/v4l2_driver.h"

#include <gtest/gtest.h>
#include <linux/videodev2.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include "fake_v4l2.h"

namespace lumiflic {
namespace {

using testing::FakeDevice;
using testing::FakeFormat;
using testing::FakeV4l2;

constexpr char kCam[] = "/dev/video0";

struct Recorder final : FrameReceiver {
  void OnFrame(const FrameView& h) override {
    ++frames;
    data = h.data;
    length = h.bufferLength;
    used = h.bytesUsed;
    topDown = h.topDown;
    bytes.assign(h.data, h.data + h.bufferLength);
    if (then) then();
  }
  int frames = 0;
  const uint8_t* data = nullptr;
  uint32_t length = 0;
  uint32_t used = 0;
  bool topDown = false;
  std::vector<uint8_t> bytes;
  std::function<void()> then;
};

FakeFormat Format(uint32_t fourcc, std::vector<std::pair<uint32_t, uint32_t>> sizes,
                  uint32_t flags = 0, std::string description = "") {
  FakeFormat f;
  f.fourcc = fourcc;
  f.sizes = std::move(sizes);
  f.flags = flags;
  f.description = description.empty() ? "format" : description;
  return f;
}

DriverFormat Choice(uint32_t fourcc, uint32_t width, uint32_t height) {
  DriverFormat f;
  f.pixelFormat = fourcc;
  f.width = width;
  f.height = height;
  return f;
}

bool SameRecord(const VideoFormat& a, const VideoFormat& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

class V4l2DriverTest : public ::testing::Test {
 protected:
  // A 4-pixel-wide, 3-row camera keeps the byte checks readable.
  FakeDevice& AddCamera(std::vector<FakeFormat> formats, uint32_t rowPadding = 0) {
    FakeDevice d;
    d.formats = std::move(formats);
    d.rowPadding = rowPadding;
    return fake.AddDevice(kCam, std::move(d));
  }
  V4l2Driver& Connected() {
    EXPECT_TRUE(driver.Connect());
    return driver;
  }
  FakeV4l2 fake;
  V4l2Driver driver{kCam, fake};
  Recorder rec;
};

// --- the probe's list of devices -------------------------------------------

TEST(V4l2SourceTest, ScanKeepsCaptureNodesInDeviceNumberOrder) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("lumiflic-v4l2-scan-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  FakeV4l2 fake;
  auto node = [&](const std::string& name, uint32_t caps, uint32_t deviceCaps,
                  const std::string& card) {
    std::ofstream(dir / name).put('\0');
    FakeDevice d;
    d.capabilities = caps;
    d.deviceCaps = deviceCaps;
    d.card = card;
    fake.AddDevice((dir / name).string(), d);
  };
  constexpr uint32_t kCapture = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
  constexpr uint32_t kAll = kCapture | V4L2_CAP_META_CAPTURE | V4L2_CAP_DEVICE_CAPS;
  node("video10", kCapture, 0, "ten");
  node("video2", kAll, kCapture, "two");
  node("video1", kAll, V4L2_CAP_META_CAPTURE | V4L2_CAP_STREAMING, "metadata");  // filtered out
  node("video0", kCapture, 0, "zero");
  node("video3", V4L2_CAP_VIDEO_OUTPUT | V4L2_CAP_STREAMING, 0, "output");  // filtered out
  node("video4", kCapture, 0, "busy");
  fake.Device((dir / "video4").string()).busy = true;  // cannot be asked
  std::ofstream(dir / "video-extra").put('\0');
  std::ofstream(dir / "vbi0").put('\0');
  std::ofstream(dir / "video7x").put('\0');

  V4l2DriverSource source(fake, dir.string());
  std::vector<std::string> cards;
  for (const V4l2Node& n : source.Nodes()) cards.push_back(n.card);
  EXPECT_EQ(cards, (std::vector<std::string>{"zero", "two", "ten"}));
  EXPECT_EQ(fake.openFds, 0);

  auto first = source.DriverAt(0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Name(), (dir / "video0").string() + ": zero");
  EXPECT_FALSE(first->IsConnected());
  ASSERT_NE(source.DriverAt(2), nullptr);
  EXPECT_EQ(source.DriverAt(3), nullptr);
  EXPECT_EQ(source.DriverAt(-1), nullptr);
  std::filesystem::remove_all(dir);
}

TEST(V4l2SourceTest, ExplicitPathsAreTheIndicesWithoutAScan) {
  FakeV4l2 fake;
  fake.AddDevice("/dev/cam-b");
  V4l2DriverSource source({"/dev/cam-b", "/dev/cam-a"}, fake);
  auto b = source.DriverAt(0);
  auto a = source.DriverAt(1);
  ASSERT_NE(b, nullptr);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(source.DriverAt(2), nullptr);
  EXPECT_EQ(fake.calls, 0u);  // nothing is opened before a connect
  EXPECT_TRUE(b->Connect());
  EXPECT_EQ(b->Name(), "/dev/cam-b: Fake Camera");
  EXPECT_FALSE(a->Connect());  // absent
}

// --- connecting ---------------------------------------------------------------

TEST_F(V4l2DriverTest, DevicesThatDoNotAnswerAreNotConnected) {
  struct Case {
    const char* what;
    bool busy;
    uint32_t caps;
  } cases[] = {
      {"busy at open", true, V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING},
      {"not a capture device", false, V4L2_CAP_VIDEO_OUTPUT | V4L2_CAP_STREAMING},
      {"no streaming", false, V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_READWRITE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeV4l2 f;
    FakeDevice d;
    d.busy = c.busy;
    d.capabilities = c.caps;
    f.AddDevice(kCam, d);
    V4l2Driver drv(kCam, f);
    EXPECT_FALSE(drv.Connect());
    EXPECT_FALSE(drv.IsConnected());
    EXPECT_EQ(f.openFds, 0);
  }
  V4l2Driver absent("/dev/video9", fake);
  EXPECT_FALSE(absent.Connect());
}

TEST_F(V4l2DriverTest, CameraStreamingForAnotherProgramIsNotConnected) {
  AddCamera({Format(V4L2_PIX_FMT_YUYV, {{4, 3}})});
  ASSERT_TRUE(driver.Connect());
  V4l2Driver second(kCam, fake);
  EXPECT_FALSE(second.Connect());  // REQBUFS answers EBUSY
  EXPECT_EQ(fake.openFds, 1);
  fake.Produce();
  EXPECT_TRUE(driver.GrabFrame(rec));  // the first is undisturbed
}

TEST_F(V4l2DriverTest, ConnectStreamsAndDisconnectGivesEverythingBack) {
  AddCamera({Format(V4L2_PIX_FMT_YUYV, {{4, 3}})});
  ASSERT_TRUE(driver.Connect());
  EXPECT_TRUE(driver.IsConnected());
  EXPECT_EQ(driver.Name(), "/dev/video0: Fake Camera");
  EXPECT_EQ(fake.BufferCount(), V4l2Driver::kBufferCount);
  EXPECT_EQ(fake.Queued(), V4l2Driver::kBufferCount);
  driver.Disconnect();
  EXPECT_FALSE(driver.IsConnected());
  EXPECT_EQ(fake.openFds, 0);
  EXPECT_EQ(fake.BufferCount(), 0u);
  EXPECT_FALSE(driver.GrabFrame(rec));
}

// --- which frame a grab delivers ---------------------------------------------

TEST_F(V4l2DriverTest, GrabDeliversTheNewestFinishedFrameAndRequeuesTheRest) {
  AddCamera({Format(V4L2_PIX_FMT_YUYV, {{4, 3}})});
  Connected();
  // Fewer finished than there are buffers: the device kept capturing, so the
  // last one is the newest there is.
  for (uint32_t finished = 1; finished < V4l2Driver::kBufferCount; ++finished) {
    SCOPED_TRACE(finished);
    for (uint32_t i = 0; i < finished; ++i) ASSERT_TRUE(fake.Produce());
    const size_t polls = fake.pollTimeouts.size();
    ASSERT_TRUE(driver.GrabFrame(rec));
    EXPECT_EQ(driver.LastFrame().sequence, fake.Produced() - 1);
    EXPECT_EQ(rec.bytes.front(), (fake.Produced() - 1) & 0xff);
    EXPECT_EQ(std::count_if(fake.pollTimeouts.begin() + polls, fake.pollTimeouts.end(),
                            [](int t) { return t != 0; }),
              0);  // no waiting
    EXPECT_EQ(fake.Queued(), V4l2Driver::kBufferCount);
  }
}

TEST_F(V4l2DriverTest, WhenEveryBufferIsFinishedTheGrabWaitsForAFreshFrame) {
  AddCamera({Format(V4L2_PIX_FMT_YUYV, {{4, 3}})});
  Connected();
  // The ticks stopped for a while: the queue filled up long ago.
  for (uint32_t i = 0; i < V4l2Driver::kBufferCount; ++i) ASSERT_TRUE(fake.Produce());
  EXPECT_FALSE(fake.Produce());  // nowhere to put a new frame
  fake.framesDuringPoll = 1;
  ASSERT_TRUE(driver.GrabFrame(rec));
  EXPECT_EQ(driver.LastFrame().sequence, V4l2Driver::kBufferCount);  // the fresh one
  EXPECT_EQ(fake.Queued(), V4l2Driver::kBufferCount);

  // No fresh frame within the wait: nothing rather than a stale one.
  for (uint32_t i = 0; i < V4l2Driver::kBufferCount; ++i) ASSERT_TRUE(fake.Produce());
  rec.frames = 0;
  EXPECT_FALSE(driver.GrabFrame(rec));
  EXPECT_EQ(rec.frames, 0);
  EXPECT_EQ(fake.Queued(), V4l2Driver::kBufferCount);
}

TEST_F(V4l2DriverTest, NothingReadyWaitsABoundedTime) {
  AddCamera({Format(V4L2_PIX_FMT_YUYV, {{4, 3}})});
  Connected();
  EXPECT_FALSE(driver.GrabFrame(rec));
  EXPECT_EQ(fake.pollTimeouts, (std::vector<int>{0, V4l2Driver::kGrabWaitMs}));
  EXPECT_GT(V4l2Driver::kGrabWaitMs, 0);
  EXPECT_LE(V4l2Driver::kGrabWaitMs, 100);

  fake.framesDuringPoll = 1;
  ASSERT_TRUE(driver.GrabFrame(rec));
  EXPECT_EQ(rec.frames, 1);
  EXPECT_EQ(driver.LastFrame().sequence, 0u);
}

// The age of the delivered frame, counted in frames behind the newest the device
// has finished, over a run with an irregular camera: always 0.
TEST_F(V4l2DriverTest, DeliveredFrameIsNeverBehindTheNewest) {
  AddCamera({Format(V4L2_PIX_FMT_YUYV, {{4, 3}})});
  Connected();
  std::mt19937 random(7);
  int delivered = 0;
  uint32_t worstAge = 0;
  for (int tick = 0; tick < 500; ++tick) {
    const int frames = static_cast<int>(random() % 7);  // 0..6 frames between ticks
    for (int i = 0; i < frames; ++i) fake.Produce();
    fake.framesDuringPoll = random() % 2;
    if (!driver.GrabFrame(rec)) continue;
    ++delivered;
    worstAge = std::max(worstAge, fake.Produced() - 1 - driver.LastFrame().sequence);
  }
  EXPECT_GT(delivered, 300);
  EXPECT_EQ(worstAge, 0u);
  EXPECT_EQ(fake.emptyDequeues, 0u);  // readiness is asked first
  RecordProperty("worst_frame_age_frames", static_cast<int>(worstAge));
}

// --- what a frame looks like --------------------------------------------------

TEST_F(V4l2DriverTest, YuyvIsHandedOutAsTheDeviceWroteIt) {
  AddCamera({Format(V4L2_PIX_FMT_YUYV, {{4, 3}}, 0, "YUYV 4:2:2")});
  Connected();
  EXPECT_TRUE(SameRecord(driver.CurrentFormat(), MakeYuy2Format(4, 3)));
  EXPECT_TRUE(IsAcceptedFormat(driver.CurrentFormat()));
  EXPECT_EQ(driver.CurrentDriverFormat(),
            (DriverFormat{V4L2_PIX_FMT_YUYV, 4, 3, false, "YUYV 4:2:2"}));
  fake.fill = [](uint8_t* data, const v4l2_pix_format& pix, uint32_t) {
    for (uint32_t i = 0; i < pix.sizeimage; ++i) data[i] = static_cast<uint8_t>(i * 7);
  };
  fake.Produce();
  ASSERT_TRUE(driver.GrabFrame(rec));
  EXPECT_EQ(rec.length, 4u * 3 * 2);
  EXPECT_EQ(rec.used, rec.length);
  bool inBuffer = false;
  for (uint32_t i = 0; i < fake.BufferCount(); ++i) inBuffer |= rec.data == fake.BufferData(i);
  EXPECT_TRUE(inBuffer);  // no copy
  for (uint32_t i = 0; i < rec.length; ++i) ASSERT_EQ(rec.bytes[i], static_cast<uint8_t>(i * 7));
}

// Rows of 4 pixels + padding, row y pixel x holding (y, x, channel) in its bytes.
void FillRows(uint8_t* data, const v4l2_pix_format& pix, uint32_t bpp) {
  std::memset(data, 0xEE, pix.sizeimage);  // padding shows up if it leaks
  for (uint32_t y = 0; y < pix.height; ++y) {
    for (uint32_t x = 0; x < pix.width * bpp; ++x) {
      data[y * pix.bytesperline + x] = static_cast<uint8_t>(y * 64 + x);
    }
  }
}

TEST_F(V4l2DriverTest, Bgr24IsHandedOverTopDownAndPacked) {
  for (uint32_t padding : {0u, 4u, 13u}) {
    SCOPED_TRACE(padding);
    FakeV4l2 f;
    FakeDevice d;
    d.formats = {Format(V4L2_PIX_FMT_BGR24, {{4, 3}})};
    d.rowPadding = padding;
    f.AddDevice(kCam, d);
    V4l2Driver drv(kCam, f);
    ASSERT_TRUE(drv.Connect());
    EXPECT_TRUE(SameRecord(drv.CurrentFormat(), MakeBgr24Format(4, 3)));
    f.fill = [](uint8_t* data, const v4l2_pix_format& pix, uint32_t) { FillRows(data, pix, 3); };
    for (int grab = 0; grab < 3; ++grab) {
      f.Produce();
      Recorder r;
      ASSERT_TRUE(drv.GrabFrame(r));
      ASSERT_EQ(r.length, 4u * 3 * 3);
      EXPECT_TRUE(r.topDown) << "the store flips the rows as it copies them";
      for (uint32_t y = 0; y < 3; ++y) {
        for (uint32_t x = 0; x < 12; ++x) {
          ASSERT_EQ(r.bytes[y * 12 + x], static_cast<uint8_t>(y * 64 + x)) << y << "," << x;
        }
      }
    }
  }
}

TEST_F(V4l2DriverTest, PaddedYuyvRowsArePackedInTheirOrder) {
  AddCamera({Format(V4L2_PIX_FMT_YUYV, {{4, 3}})}, 8);
  Connected();
  EXPECT_TRUE(SameRecord(driver.CurrentFormat(), MakeYuy2Format(4, 3)));
  fake.fill = [](uint8_t* data, const v4l2_pix_format& pix, uint32_t) { FillRows(data, pix, 2); };
  fake.Produce();
  ASSERT_TRUE(driver.GrabFrame(rec));
  ASSERT_EQ(rec.length, 4u * 3 * 2);
  for (uint32_t y = 0; y < 3; ++y) {
    for (uint32_t x = 0; x < 8; ++x) {
      ASSERT_EQ(rec.bytes[y * 8 + x], static_cast<uint8_t>(y * 64 + x));
    }
  }
}

TEST_F(V4l2DriverTest, OtherFormatsAreNamedByTheirOwnCodeAndDeliverNothing) {
  const struct {
    uint32_t fourcc;
  } cases[] = {{V4L2_PIX_FMT_MJPEG}, {V4L2_PIX_FMT_NV12}, {V4L2_PIX_FMT_RGB24}};
  for (auto c : cases) {
    SCOPED_TRACE(c.fourcc);
    FakeV4l2 f;
    FakeDevice d;
    d.formats = {Format(c.fourcc, {{4, 4}})};
    f.AddDevice(kCam, d);
    V4l2Driver drv(kCam, f);
    ASSERT_TRUE(drv.Connect());
    const VideoFormat vf = drv.CurrentFormat();
    EXPECT_EQ(vf.compression, c.fourcc);
    EXPECT_EQ(vf.width, 4);
    EXPECT_EQ(vf.height, 4);
    EXPECT_FALSE(IsAcceptedFormat(vf));
    f.Produce();
    Recorder r;
    EXPECT_FALSE(drv.GrabFrame(r));
    EXPECT_EQ(r.frames, 0);
  }
}

// --- the format dialog's list and a choice -------------------------------------

TEST_F(V4l2DriverTest, FormatsListEverySizeAndMarkTheLibraryConversion) {
  FakeFormat stepwise = Format(V4L2_PIX_FMT_NV12, {}, 0, "NV12");
  stepwise.stepwise = true;
  stepwise.range = {320, 800, 16, 240, 600, 8};
  AddCamera({Format(V4L2_PIX_FMT_MJPEG, {{640, 480}, {1280, 720}}, 0, "Motion-JPEG"),
             Format(V4L2_PIX_FMT_BGR24, {{640, 480}, {1280, 720}}, V4L2_FMT_FLAG_EMULATED, "BGR3"),
             stepwise});
  Connected();
  const std::vector<DriverFormat> expected = {
      {V4L2_PIX_FMT_MJPEG, 640, 480, false, "Motion-JPEG"},
      {V4L2_PIX_FMT_MJPEG, 1280, 720, false, "Motion-JPEG"},
      {V4L2_PIX_FMT_BGR24, 640, 480, true, "BGR3"},
      {V4L2_PIX_FMT_BGR24, 1280, 720, true, "BGR3"},
      // The common sizes inside 320..800 step 16 by 240..600 step 8.
      {V4L2_PIX_FMT_NV12, 320, 240, false, "NV12"},
      {V4L2_PIX_FMT_NV12, 352, 288, false, "NV12"},
      {V4L2_PIX_FMT_NV12, 640, 360, false, "NV12"},
      {V4L2_PIX_FMT_NV12, 640, 480, false, "NV12"},
      {V4L2_PIX_FMT_NV12, 800, 600, false, "NV12"},
  };
  EXPECT_EQ(driver.Formats(), expected);

  // The MJPEG-only camera works through the emulated BGR24.
  EXPECT_FALSE(IsAcceptedFormat(driver.CurrentFormat()));
  ASSERT_TRUE(driver.SetFormat(expected[3]));
  EXPECT_EQ(driver.CurrentDriverFormat(), expected[3]);
  EXPECT_TRUE(SameRecord(driver.CurrentFormat(), MakeBgr24Format(1280, 720)));
  fake.Produce();
  ASSERT_TRUE(driver.GrabFrame(rec));
  EXPECT_EQ(rec.length, 1280u * 720 * 3);
}

TEST_F(V4l2DriverTest, SetFormatReadsBackWhatTheDeviceTook) {
  AddCamera({Format(V4L2_PIX_FMT_YUYV, {{320, 240}, {640, 480}}),
             Format(V4L2_PIX_FMT_BGR24, {{320, 240}, {640, 480}})});
  Connected();
  fake.Produce();
  // The device streams; it takes a new format only once streaming has stopped.
  EXPECT_TRUE(driver.SetFormat(Choice(V4L2_PIX_FMT_BGR24, 700, 500)));
  EXPECT_EQ(driver.CurrentDriverFormat().pixelFormat, V4L2_PIX_FMT_BGR24);
  EXPECT_EQ(driver.CurrentDriverFormat().width, 640u);
  EXPECT_EQ(driver.CurrentDriverFormat().height, 480u);
  EXPECT_TRUE(SameRecord(driver.CurrentFormat(), MakeBgr24Format(640, 480)));
  EXPECT_EQ(fake.Queued(), V4l2Driver::kBufferCount);
  fake.Produce();
  ASSERT_TRUE(driver.GrabFrame(rec));
  EXPECT_EQ(rec.length, 640u * 480 * 3);

  EXPECT_TRUE(driver.SetFormat(Choice(V4L2_PIX_FMT_YUYV, 300, 200)));
  EXPECT_TRUE(SameRecord(driver.CurrentFormat(), MakeYuy2Format(320, 240)));
  fake.Produce();
  ASSERT_TRUE(driver.GrabFrame(rec));
  EXPECT_EQ(rec.length, 320u * 240 * 2);
}

TEST_F(V4l2DriverTest, AChoiceOutlivesTheDriverThatMadeIt) {
  // The connection connects a new driver of the same device on every rebuild.
  AddCamera({Format(V4L2_PIX_FMT_MJPEG, {{640, 480}, {1280, 720}}),
             Format(V4L2_PIX_FMT_BGR24, {{640, 480}, {1280, 720}}, V4L2_FMT_FLAG_EMULATED)});
  V4l2DriverSource source({kCam}, fake);
  {
    auto first = source.DriverAt(0);
    ASSERT_TRUE(first->Connect());
    ASSERT_TRUE(first->SetFormat(Choice(V4L2_PIX_FMT_BGR24, 1280, 720)));
    first->Disconnect();
  }
  EXPECT_EQ(fake.Device(kCam).pix.pixelformat, V4L2_PIX_FMT_MJPEG);  // the conversion ended
  auto second = source.DriverAt(0);
  ASSERT_TRUE(second->Connect());
  EXPECT_TRUE(SameRecord(second->CurrentFormat(), MakeBgr24Format(1280, 720)));
  EXPECT_TRUE(second->CurrentDriverFormat().emulated);
  fake.Produce();
  ASSERT_TRUE(second->GrabFrame(rec));
  EXPECT_EQ(rec.length, 1280u * 720 * 3);
}

// --- broken frames and a camera that goes away ----------------------------------

TEST_F(V4l2DriverTest, ShortOrBrokenBuffersDeliverNothing) {
  const struct {
    const char* what;
    uint32_t bytesUsed;
    bool error;
  } cases[] = {
      {"short", 4 * 3 * 2 - 1, false},
      {"empty", 0, false},
      {"error flag", UINT32_MAX, true},
  };
  AddCamera({Format(V4L2_PIX_FMT_YUYV, {{4, 3}})});
  Connected();
  for (auto c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(fake.Produce(c.bytesUsed, c.error));
    rec.frames = 0;
    EXPECT_FALSE(driver.GrabFrame(rec));
    EXPECT_EQ(rec.frames, 0);
    EXPECT_EQ(fake.Queued(), V4l2Driver::kBufferCount);  // given back to the device
  }
  {
    SCOPED_TRACE("buffer smaller than the frame it claims");
    FakeV4l2 f;
    FakeDevice d;
    d.formats = {Format(V4L2_PIX_FMT_BGR24, {{4, 3}})};
    d.bufferShortfall = 1;
    f.AddDevice(kCam, d);
    V4l2Driver drv(kCam, f);
    ASSERT_TRUE(drv.Connect());
    ASSERT_TRUE(f.Produce());
    Recorder r;
    EXPECT_FALSE(drv.GrabFrame(r));
    EXPECT_EQ(r.frames, 0);
  }
  // A sound frame before a broken one is still delivered.
  fake.Produce();
  fake.Produce(0, true);
  ASSERT_TRUE(driver.GrabFrame(rec));
  EXPECT_EQ(driver.LastFrame().sequence, fake.Produced() - 2);
}

TEST_F(V4l2DriverTest, UnpluggedCameraIsLeftAloneAfterTheFirstFailure) {
  const struct {
    const char* what;
    bool frameReady;
    bool inCallback;  // unplugged while the frame is being used
  } cases[] = {
      {"nothing ready", false, false},
      {"frame ready", true, false},
      {"during the callback", true, true},
  };
  for (auto c : cases) {
    SCOPED_TRACE(c.what);
    FakeV4l2 f;
    FakeDevice d;
    d.formats = {Format(V4L2_PIX_FMT_YUYV, {{4, 3}})};
    f.AddDevice(kCam, d);
    V4l2Driver drv(kCam, f);
    ASSERT_TRUE(drv.Connect());
    Recorder r;
    if (c.frameReady) f.Produce();
    if (c.inCallback) {
      r.then = [&] { f.Unplug(); };
      EXPECT_TRUE(drv.GrabFrame(r));
    } else {
      f.Unplug();
      EXPECT_FALSE(drv.GrabFrame(r));
    }
    EXPECT_TRUE(drv.IsGone());
    EXPECT_FALSE(drv.IsConnected());
    const size_t calls = f.calls;
    for (int i = 0; i < 1000; ++i) EXPECT_FALSE(drv.GrabFrame(r));
    EXPECT_EQ(f.calls, calls);  // not one more system call
    EXPECT_TRUE(drv.Formats().empty());
    EXPECT_FALSE(drv.SetFormat(Choice(V4L2_PIX_FMT_YUYV, 4, 3)));
    EXPECT_EQ(f.calls, calls);
    const size_t ioctls = f.ioctls.size();
    drv.Disconnect();
    EXPECT_EQ(f.ioctls.size(), ioctls);  // only unmapping and closing
    EXPECT_EQ(f.openFds, 0);
  }
}

}  // namespace
}  // namespace lumiflic
