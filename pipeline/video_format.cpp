#include "pipeline/video_format.h"

namespace lumiflic {

namespace {

VideoFormat MakeFormat(int32_t width, int32_t height, uint16_t bits, uint32_t compression) {
  VideoFormat f;
  f.width = width;
  f.height = height;
  f.bitCount = bits;
  f.compression = compression;
  const int64_t bytes = int64_t{width} * height * (bits / 8);
  f.imageSize = bytes > 0 && bytes <= UINT32_MAX ? static_cast<uint32_t>(bytes) : 0;
  return f;
}

}  // namespace

VideoFormat MakeBgr24Format(int32_t width, int32_t height) {
  return MakeFormat(width, height, 24, kCompressionRgb);
}

VideoFormat MakeYuy2Format(int32_t width, int32_t height) {
  return MakeFormat(width, height, 16, kFourccYuy2);
}

}  // namespace lumiflic
