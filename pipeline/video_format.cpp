#include "pipeline/video_format.h"

namespace lumiflic {

namespace {

VideoFormat MakeFormat(PixelLayout layout, int32_t width, int32_t height, int64_t pixelBytes) {
  const int64_t row = int64_t{width} * pixelBytes;
  // A width no row can have is left with no row length, so that it is not accepted.
  return {layout, width, height, row > 0 && row <= UINT32_MAX ? static_cast<uint32_t>(row) : 0};
}

}  // namespace

VideoFormat MakeBgr24Format(int32_t width, int32_t height) {
  return MakeFormat(PixelLayout::kBgr24, width, height, 3);
}

VideoFormat MakeYuy2Format(int32_t width, int32_t height) {
  return MakeFormat(PixelLayout::kYuy2, width, height, 2);
}

}  // namespace lumiflic
