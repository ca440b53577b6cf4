#pragma once

#include <cstdint>
#include <vector>

namespace lumiflic::testing {

// The test camera's picture: a 3x2 grid of flat colour patches, B,G,R rows
// top-down. Flat patches survive chroma subsampling and JPEG away from their edges.
inline constexpr uint8_t kPatchColours[6][3] = {{40, 40, 220},   {40, 200, 40}, {210, 60, 30},
                                                {235, 235, 235}, {20, 20, 20},  {128, 128, 128}};

inline std::vector<uint8_t> PatchPicture(int width, int height) {
  std::vector<uint8_t> bgr(size_t(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint8_t* c = kPatchColours[(y * 2 / height) * 3 + x * 3 / width];
      uint8_t* p = &bgr[(size_t(y) * width + x) * 3];
      p[0] = c[0];
      p[1] = c[1];
      p[2] = c[2];
    }
  }
  return bgr;
}

}  // namespace lumiflic::testing
