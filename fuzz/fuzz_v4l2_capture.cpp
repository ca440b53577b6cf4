// A camera that answers oddly, through the V4L2 driver into the frame store: any
// offered formats and sizes, padded rows, buffers shorter than the frame, short
// and error-flagged frames, a format change and an unplug at any point.
#include <fuzzer/FuzzedDataProvider.h>
#include <linux/videodev2.h>
#include <turbojpeg.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "capture/v4l2/v4l2_driver.h"
#include "fake_v4l2.h"
#include "fuzz_check.h"
#include "pipeline/frame_store.h"

namespace {

using namespace lumiflic;
using lumiflic::testing::FakeDevice;
using lumiflic::testing::FakeFormat;
using lumiflic::testing::FakeV4l2;

constexpr char kCam[] = "/dev/video0";

// Checks each delivered frame and counts it, and passes it to the store only when `store` is set.
// It also stands in as the cycle's callbacks, which do nothing here.
struct StoreReceiver final : FrameReceiver, FrameCycleCalls {
  FrameStore* store = nullptr;
  uint32_t expectedLength = 0;
  int frames = 0;
  void OnFrame(const FrameView& h) override {
    ++frames;
    FUZZ_CHECK(h.data != nullptr);
    FUZZ_CHECK(h.bufferLength == expectedLength);
    // Every byte the driver hands out is read, so ASan sees any overrun.
    volatile uint8_t sum = 0;
    // `sum` is volatile so that the compiler can't drop these reads as unused.
    for (uint32_t i = 0; i < h.bufferLength; ++i) sum = static_cast<uint8_t>(sum + h.data[i]);
    if (store != nullptr) {
      OnFrameArrived(*store, h.data, h.bufferLength, *this,
                     h.topDown ? RowOrder::kTopDown : RowOrder::kBottomUp);
    }
  }
  void GrabFrame() override {}
  void NotifyBaseRegistered() override {}
  void RepaintNow() override {}
};

// Serves both the formats the device offers and the ones asked of it, so a request may or may not
// match an offer.
uint32_t PickFourcc(FuzzedDataProvider& in) {
  static constexpr uint32_t kCodes[] = {V4L2_PIX_FMT_YUYV, V4L2_PIX_FMT_BGR24, V4L2_PIX_FMT_RGB24,
                                        V4L2_PIX_FMT_MJPEG, V4L2_PIX_FMT_NV12};
  return in.PickValueInArray(kCodes);
}

// The bytes of one delivered frame for the current format, as the driver packs it.
uint32_t FrameLength(const VideoFormat& f) {
  // With 96 bytes a row and 48 rows, this is 4608.
  return f.bytesPerRow * static_cast<uint32_t>(f.height);
}

// A JPEG of w x h, then copies of it cut short or with bytes changed, as a camera
// (or a torn loopback frame) may send them.
std::vector<std::vector<uint8_t>> CameraJpegs(FuzzedDataProvider& in, uint32_t w, uint32_t h) {
  // Widened to size_t first, so the product isn't computed in 32 bits.
  std::vector<uint8_t> bgr(size_t{w} * h * 3);
  for (size_t i = 0; i < bgr.size(); ++i) bgr[i] = static_cast<uint8_t>(i * 7);
  tjhandle tj = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  const int sampling = in.PickValueInArray({TJSAMP_444, TJSAMP_422, TJSAMP_420, TJSAMP_GRAY});
  // Pitch 0 tells TurboJPEG the rows are packed, w * 3 bytes each, which is how `bgr` was sized.
  const bool made = tjCompress2(tj, bgr.data(), static_cast<int>(w), 0, static_cast<int>(h),
                                TJPF_BGR, &out, &size, sampling, 75, 0) == 0;
  std::vector<std::vector<uint8_t>> jpegs;
  // Copied before tjFree, because TurboJPEG owns `out`.
  if (made) jpegs.emplace_back(out, out + size);
  tjFree(out);
  tjDestroy(tj);
  if (!made) return jpegs;
  const int variants = in.ConsumeIntegralInRange(0, 3);
  for (int v = 0; v < variants; ++v) {
    // Each variant starts from the intact first picture, so damage doesn't add up from one to the
    // next.
    std::vector<uint8_t> j = jpegs.front();
    if (in.ConsumeBool()) {
      // The cut may leave nothing at all, or the whole picture.
      j.resize(in.ConsumeIntegralInRange<size_t>(0, j.size()));
    } else {
      const int changes = in.ConsumeIntegralInRange(1, 8);
      // On an empty picture, size() - 1 would wrap around to a huge index.
      for (int c = 0; c < changes && !j.empty(); ++c) {
        j[in.ConsumeIntegralInRange<size_t>(0, j.size() - 1)] = in.ConsumeIntegral<uint8_t>();
      }
    }
    jpegs.push_back(std::move(j));
  }
  return jpegs;
}

}  // namespace

// Builds a device from the input, connects the driver, perhaps asks for another format, then
// alternates between queueing frames and grabbing one, checking after every grab.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  FakeDevice d;
  d.capabilities = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
  // Half the choices keep a streaming capture device, so that runs get past Connect; the rest try
  // arbitrary capability bits.
  if (in.ConsumeBool()) d.capabilities = in.ConsumeIntegral<uint32_t>();
  d.deviceCaps = in.ConsumeIntegral<uint32_t>();
  d.rowPadding = in.ConsumeIntegralInRange<uint32_t>(0, 16);
  d.formats.clear();
  const int formatCount = in.ConsumeIntegralInRange(1, 3);
  for (int i = 0; i < formatCount; ++i) {
    FakeFormat f;
    f.fourcc = PickFourcc(in);
    f.flags = in.ConsumeBool() ? V4L2_FMT_FLAG_EMULATED : 0;
    f.sizes.clear();
    const int sizes = in.ConsumeIntegralInRange(1, 3);
    for (int j = 0; j < sizes; ++j) {
      f.sizes.emplace_back(in.ConsumeIntegralInRange<uint32_t>(1, 48),
                           in.ConsumeIntegralInRange<uint32_t>(1, 48));
    }
    d.formats.push_back(f);
  }
  // Buffers a few bytes short of the frame they claim, now and then.
  if (in.ConsumeIntegralInRange(0, 7) == 0) d.bufferShortfall = in.ConsumeIntegralInRange(1, 8);
  // The smallest pixel count over all offered sizes. Sides are 1 to 48, so w * h is at most 2304
  // and can't overflow.
  const uint32_t smallest = [&] {
    uint32_t m = UINT32_MAX;
    for (const FakeFormat& f : d.formats) {
      for (auto [w, h] : f.sizes) m = std::min(m, w * h);
    }
    return m;
  }();
  // Keeps the shortfall below that count: with a smallest size of 2x3, a shortfall of 5 stays and
  // 6 becomes 0.
  if (d.bufferShortfall >= smallest) d.bufferShortfall = 0;

  FakeV4l2 fake;
  fake.AddDevice(kCam, d);
  FrameStore store;
  StoreReceiver receiver;
  {
    // The inner block destroys the driver before the last descriptor check, while the fake it was
    // given still exists.
    V4l2Driver driver(kCam, fake);
    if (!driver.Connect()) {
      // A failed Connect must already have closed what it opened; the driver's destructor hasn't
      // run yet.
      FUZZ_CHECK(fake.openFds == 0);
      return 0;
    }
    if (in.ConsumeBool()) {
      const auto offered = driver.Formats();
      DriverFormat choice;
      if (!offered.empty() && in.ConsumeBool()) {
        choice = offered[in.ConsumeIntegralInRange<size_t>(0, offered.size() - 1)];
      } else {
        choice.pixelFormat = PickFourcc(in);
        // Includes zero and sizes above 48, which no format here offers.
        choice.width = in.ConsumeIntegralInRange<uint32_t>(0, 100);
        choice.height = in.ConsumeIntegralInRange<uint32_t>(0, 100);
      }
      driver.SetFormat(choice);
    }
    // Read back after SetFormat, whose outcome is ignored: the driver may or may not have taken
    // the choice.
    const DriverFormat current = driver.CurrentDriverFormat();
    if (current.pixelFormat == V4L2_PIX_FMT_MJPEG && in.ConsumeBool()) {
      fake.jpegs = CameraJpegs(in, current.width, current.height);
    }
    const VideoFormat format = driver.CurrentFormat();
    // For any other format the receiver gets no store, and the loop below requires that nothing is
    // delivered.
    if (IsAcceptedFormat(format)) {
      FUZZ_CHECK(ConfigureFrameStore(store, format) == ConfigureResult::kOk);
      receiver.store = &store;
    }
    // Must be set before the first GrabFrame, since OnFrame compares every frame's length with it.
    receiver.expectedLength = FrameLength(format);

    bool unplugged = false;
    const int steps = in.ConsumeIntegralInRange(1, 24);
    // Stops once the input is used up, as further steps would only repeat default values.
    for (int s = 0; s < steps && in.remaining_bytes() > 0; ++s) {
      const int produced = in.ConsumeIntegralInRange(0, 6);
      for (int p = 0; p < produced; ++p) {
        const uint32_t used = in.ConsumeBool() ? UINT32_MAX : in.ConsumeIntegral<uint16_t>();
        fake.Produce(used, in.ConsumeIntegralInRange(0, 5) == 0);
      }
      fake.framesDuringPoll = in.ConsumeIntegralInRange(0, 2);
      if (in.ConsumeIntegralInRange(0, 15) == 0) {
        // Comes after Produce and before GrabFrame, so frames already queued in this step must not
        // be delivered either.
        fake.Unplug();
        unplugged = true;
      }
      const int before = receiver.frames;
      const bool delivered = driver.GrabFrame(receiver);
      // True must mean exactly one OnFrame call, false none: from 4 frames, the count goes to 5 or
      // stays at 4.
      FUZZ_CHECK(receiver.frames == before + (delivered ? 1 : 0));
      FUZZ_CHECK(!delivered || !unplugged);
      // Only the two layouts the store knows are ever delivered.
      FUZZ_CHECK(!delivered || IsAcceptedFormat(format));
      // An unplug alone must not close the descriptor; that waits for the driver's end.
      FUZZ_CHECK(fake.openFds == 1);
    }
  }
  FUZZ_CHECK(fake.openFds == 0);
  ReleaseFrameStore(store);
  return 0;
}
