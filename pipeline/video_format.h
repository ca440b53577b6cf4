#pragma once

#include <cstdint>

namespace lumiflic {

// How a frame's bytes are laid out: the two the camera connection takes, and any
// other a driver may report (which the connection turns down).
enum class PixelLayout : uint8_t {
  kOther,
  kBgr24,  // B,G,R, 3 bytes a pixel
  kYuy2,   // Y0,U,Y1,V, 2 bytes a pixel, two pixels sharing their colour
};

// What a driver says of its frames and the pipeline reads.
struct VideoFormat {
  PixelLayout layout = PixelLayout::kOther;
  int32_t width = 0;
  int32_t height = 0;
  uint32_t bytesPerRow = 0;

  friend bool operator==(const VideoFormat&, const VideoFormat&) = default;
};

constexpr uint32_t MakeFourcc(char a, char b, char c, char d) {
  return static_cast<uint32_t>(static_cast<uint8_t>(a)) |
         (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8) |
         (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24);
}

// The two formats the camera connection accepts: either layout in rows without fill.
constexpr bool IsAcceptedFormat(const VideoFormat& f) {
  const int64_t width = f.width;
  return (f.layout == PixelLayout::kBgr24 && f.bytesPerRow == width * 3) ||
         (f.layout == PixelLayout::kYuy2 && f.bytesPerRow == width * 2);
}

// A record for a width x height frame in one of the two accepted layouts.
VideoFormat MakeBgr24Format(int32_t width, int32_t height);
VideoFormat MakeYuy2Format(int32_t width, int32_t height);

}  // namespace lumiflic
