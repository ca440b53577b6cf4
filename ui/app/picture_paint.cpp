#include "ui/app/picture_paint.h"

#include <cstddef>
#include <cstring>

namespace lumiflic {

void StretchNearest(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint8_t* dst,
                    size_t dstStride, uint32_t dstWidth, uint32_t dstHeight, uint32_t* columns) {
  if (srcWidth == 0 || srcHeight == 0) return;
  // 64-bit products: a 65535-pixel picture stretched to any window width fits.
  for (uint32_t x = 0; x < dstWidth; ++x) {
    columns[x] = static_cast<uint32_t>(uint64_t{x} * srcWidth / dstWidth) * 3;
  }
  const size_t srcRow = size_t{srcWidth} * 3;
  const uint8_t* previous = nullptr;
  uint32_t previousRow = 0;
  for (uint32_t y = 0; y < dstHeight; ++y) {
    const auto sy = static_cast<uint32_t>(uint64_t{y} * srcHeight / dstHeight);
    uint8_t* out = dst + size_t{y} * dstStride;
    // Enlarged, several screen rows show one source row: stretch it once.
    if (previous != nullptr && sy == previousRow) {
      std::memcpy(out, previous, size_t{dstWidth} * 3);
      continue;
    }
    const uint8_t* row = src + size_t{srcHeight - 1 - sy} * srcRow;
    for (uint32_t x = 0; x < dstWidth; ++x) {
      const uint8_t* p = row + columns[x];
      out[x * 3 + 0] = p[2];
      out[x * 3 + 1] = p[1];
      out[x * 3 + 2] = p[0];
    }
    previous = out;
    previousRow = sy;
  }
}

}  // namespace lumiflic
