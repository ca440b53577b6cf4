#pragma once

#include <cstdint>
#include <cstring>

namespace lumiflic {

// The capture driver's format record: a bitmap info header (40 bytes) followed by
// one colour entry (4 bytes), little-endian, never more than 44 bytes.
struct VideoFormat {
  uint32_t headerSize = 40;
  int32_t width = 0;
  int32_t height = 0;
  uint16_t planes = 1;
  uint16_t bitCount = 0;
  uint32_t compression = 0;
  uint32_t imageSize = 0;
  int32_t xPixelsPerMetre = 0;
  int32_t yPixelsPerMetre = 0;
  uint32_t coloursUsed = 0;
  uint32_t coloursImportant = 0;
  uint8_t colour[4] = {0, 0, 0, 0};
};
static_assert(sizeof(VideoFormat) == 44, "the format record is exactly 44 bytes");

constexpr uint32_t kVideoFormatSize = sizeof(VideoFormat);

constexpr uint32_t MakeFourcc(char a, char b, char c, char d) {
  return static_cast<uint32_t>(static_cast<uint8_t>(a)) |
         (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8) |
         (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24);
}

constexpr uint32_t kCompressionRgb = 0;
constexpr uint32_t kFourccYuy2 = MakeFourcc('Y', 'U', 'Y', '2');
static_assert(kFourccYuy2 == 0x32595559);

// The two formats the camera connection accepts.
inline bool IsAcceptedFormat(const VideoFormat& f) {
  return (f.compression == kCompressionRgb && f.bitCount == 24) ||
         (f.compression == kFourccYuy2 && f.bitCount == 16);
}

// A record for a width x height frame in one of the two accepted layouts.
VideoFormat MakeBgr24Format(int32_t width, int32_t height);
VideoFormat MakeYuy2Format(int32_t width, int32_t height);

}  // namespace lumiflic
