// Frame arrival with any format, length and bytes: a 44-byte format header (the
// corpus's own: width at 4, height at 8 and the layout's code at 16, little-endian),
// one control byte (frame counter, where the two frames split), then the frame bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_check.h"
#include "pipeline/frame_store.h"
#include "pipeline/offered_frames.h"
#include "pipeline/yuy2.h"

namespace {

using namespace lumiflic;

// Larger frames only cost time: the paths are the same.
constexpr int64_t kMaxPixels = 64 * 64;

void CheckArrival(FrameStore& s, const uint8_t* data, uint32_t length) {
  const bool yuy2 = s.captureFormat.layout == PixelLayout::kYuy2;
  // Any other layout but BGR24 has no staging: the frame is dropped.
  const bool dropped = s.captureFormat.layout == PixelLayout::kOther;
  const std::vector<uint8_t> oldOutput(s.output.data(), s.output.data() + s.output.size());
  const std::vector<uint8_t> before(s.current.data(), s.current.data() + s.current.size());
  const std::vector<uint8_t> staged =
      yuy2 ? std::vector<uint8_t>(s.staging.data(), s.staging.data() + s.staging.size())
           : std::vector<uint8_t>();
  const std::vector<uint8_t> oldBase(s.base.data(), s.base.data() + s.base.size());
  const uint8_t counter = s.frameCounter;

  OfferedFrames calls(s);
  OnFrameArrived(s, data, length, calls);

  const size_t picture = s.PictureBytes();
  if (dropped) {
    FUZZ_CHECK(std::memcmp(s.current.data(), before.data(), picture) == 0);
    FUZZ_CHECK(std::memcmp(s.output.data(), oldOutput.data(), picture) == 0);
    FUZZ_CHECK(std::memcmp(s.base.data(), oldBase.data(), picture) == 0);
    FUZZ_CHECK(calls.notices == 0);
    return;
  }
  if (yuy2) {
    // The raw bytes land at the start of staging and the whole picture is converted.
    std::vector<uint8_t> raw = staged;
    if (!raw.empty()) std::memcpy(raw.data(), data, std::min<size_t>(length, raw.size()));
    FUZZ_CHECK(raw.size() == s.staging.size());
    FUZZ_CHECK(std::memcmp(raw.data(), s.staging.data(), raw.size()) == 0);
    std::vector<uint8_t> expected = before;
    ConvertYuy2ToBgrReference(raw.data(), expected.data(), s.width, s.height);
    FUZZ_CHECK(std::memcmp(expected.data(), s.current.data(), picture) == 0);
  } else {
    const size_t n = std::min<size_t>(length, picture);
    FUZZ_CHECK(std::memcmp(s.current.data(), data, n) == 0);
    FUZZ_CHECK(std::memcmp(s.current.data() + n, before.data() + n, picture - n) == 0);
  }
  FUZZ_CHECK(std::memcmp(s.output.data(), s.current.data(), picture) == 0);
  if (counter == 1) {
    FUZZ_CHECK(calls.notices == 1);
    FUZZ_CHECK(std::memcmp(s.base.data(), s.current.data(), picture) == 0);
  } else {
    FUZZ_CHECK(calls.notices == 0);
    FUZZ_CHECK(std::memcmp(s.base.data(), oldBase.data(), picture) == 0);
  }
  FUZZ_CHECK(s.frameCounter == counter);
}

constexpr size_t kHeaderSize = 44;

uint32_t Read32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// Code 0 is BGR24 and 'YUY2' YUY2, as the corpus was recorded; any other code is a
// layout the pipeline does not take.
VideoFormat ReadFormat(const uint8_t* header) {
  const auto width = static_cast<int32_t>(Read32(header + 4));
  const auto height = static_cast<int32_t>(Read32(header + 8));
  const uint32_t code = Read32(header + 16);
  if (code == 0) return MakeBgr24Format(width, height);
  if (code == MakeFourcc('Y', 'U', 'Y', '2')) return MakeYuy2Format(width, height);
  return VideoFormat{PixelLayout::kOther, width, height, 0};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kHeaderSize + 1) return 0;
  const VideoFormat format = ReadFormat(data);
  const uint8_t control = data[kHeaderSize];
  const uint8_t* frame = data + kHeaderSize + 1;
  const size_t frameBytes = size - kHeaderSize - 1;

  const bool sizeOk =
      format.width >= 1 && format.width <= 0xFFFF && format.height >= 1 && format.height <= 0xFFFF;
  if (sizeOk && int64_t{format.width} * format.height > kMaxPixels) return 0;

  FrameStore s;
  const ConfigureResult result = ConfigureFrameStore(s, format);
  if (!sizeOk) {
    FUZZ_CHECK(result == ConfigureResult::kBadGeometry);
    FUZZ_CHECK(!s.configured());
    OfferedFrames calls(s);
    OnFrameArrived(s, frame, static_cast<uint32_t>(frameBytes), calls);
    FUZZ_CHECK(calls.notices == 0);
    return 0;
  }
  FUZZ_CHECK(result == ConfigureResult::kOk);
  FUZZ_CHECK(s.width == format.width && s.height == format.height);
  const size_t picture = size_t(format.width) * size_t(format.height) * 3;
  for (const PictureBuffer* p : {&s.current, &s.output, &s.base, &s.history[0], &s.history[1],
                                 &s.history[2], &s.history[3]}) {
    FUZZ_CHECK(p->size() == picture);
  }
  FUZZ_CHECK(s.staging.size() ==
             (format.layout == PixelLayout::kYuy2 ? picture / 3 * 2 : size_t{0}));
  FUZZ_CHECK(s.region == (Region{0, 0, format.width - 1, format.height - 1}));

  // Two frames, so that a shorter second frame shows what it leaves behind.
  s.frameCounter = static_cast<uint8_t>((control & 7) % 5);
  const size_t split = frameBytes * (control >> 3) / 31;
  CheckArrival(s, frame, static_cast<uint32_t>(split));
  s.frameCounter = static_cast<uint8_t>((s.frameCounter + 1) % 5);
  CheckArrival(s, frame + split, static_cast<uint32_t>(frameBytes - split));

  ReleaseFrameStore(s);
  FUZZ_CHECK(!s.configured() && s.width == 0 && s.height == 0);
  return 0;
}
