#pragma once

#include <cstddef>
#include <cstdint>

namespace lumiflic {

// One row of frame `f` of the deterministic test clip, top-down, in bgr24
// (3 bytes a pixel) or yuyv422 (2 bytes a pixel): a gradient background and a
// square that moves each frame.
inline void ClipRow(uint8_t* row, unsigned width, unsigned height, long f, unsigned y, bool yuyv) {
  const unsigned side = height / 4;
  const unsigned sx = static_cast<unsigned>((f * 7) % (width - side));
  const unsigned sy = static_cast<unsigned>((f * 3) % (height - side));
  for (unsigned x = 0; x < width; ++x) {
    const bool inSquare = x >= sx && x < sx + side && y >= sy && y < sy + side;
    const int b = inSquare ? 40 : static_cast<int>(x * 255 / width);
    const int g = inSquare ? 200 : static_cast<int>(y * 255 / height);
    const int r = inSquare ? 230 : static_cast<int>((x + y + f) & 0xFF);
    if (!yuyv) {
      row[3 * x] = static_cast<uint8_t>(b);
      row[3 * x + 1] = static_cast<uint8_t>(g);
      row[3 * x + 2] = static_cast<uint8_t>(r);
    } else {
      const int luma = (30 * r + 59 * g + 11 * b) / 100;
      const int chroma = (x & 1) == 0 ? 128 + (b - luma) / 2 : 128 + (r - luma) / 2;
      row[2 * x] = static_cast<uint8_t>(luma);
      row[2 * x + 1] = static_cast<uint8_t>(chroma);
    }
  }
}

}  // namespace lumiflic
