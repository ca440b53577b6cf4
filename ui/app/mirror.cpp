#include "ui/app/mirror.h"

#include <algorithm>
#include <cstddef>

namespace lumiflic {

void MirrorRows(uint8_t* bgr, uint32_t width, uint32_t height) {
  const size_t rowBytes = size_t{width} * 3;
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* left = bgr + y * rowBytes;
    uint8_t* right = left + rowBytes - 3;
    for (; left < right; left += 3, right -= 3) std::swap_ranges(left, left + 3, right);
  }
}

Region MirrorRegion(const Region& r, uint32_t width) {
  // Inclusive columns; a right edge at the width itself mirrors to 0.
  const auto last = static_cast<int32_t>(width) - 1;
  return {std::max(0, last - r.right), r.top, std::max(0, last - r.left), r.bottom};
}

}  // namespace lumiflic
