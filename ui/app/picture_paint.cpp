#include "ui/app/picture_paint.h"

#include <cstddef>
#include <cstring>

#include "pipeline/simd.h"

namespace lumiflic {

namespace {

using RowFn = void (*)(const uint8_t* row, size_t rowBytes, uint8_t* out, uint32_t dstWidth,
                       const uint32_t* columns);

void RowPlain(const uint8_t* row, size_t, uint8_t* out, uint32_t dstWidth,
              const uint32_t* columns) {
  for (uint32_t x = 0; x < dstWidth; ++x) {
    const uint8_t* p = row + columns[x];
    out[x * 4 + 0] = p[0];
    out[x * 4 + 1] = p[1];
    out[x * 4 + 2] = p[2];
    out[x * 4 + 3] = 0;
  }
}

#if LUMIFLIC_X86_SIMD

// Eight pixels a step. Where the step's source columns follow each other (all of
// them at the picture's own width, all but a few a row when it is stretched by a
// few pixels) four pixels a lane come from 12 bytes, each spread over 4 by one
// shuffle; elsewhere a gather. A shuffle step reads 4 bytes past its 24 and a
// gather the byte after each pixel: the steps that would leave the row go pixel by
// pixel.
LUMIFLIC_AVX2 void RowAvx2(const uint8_t* row, size_t rowBytes, uint8_t* out, uint32_t dstWidth,
                           const uint32_t* columns) {
  const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0,
                                          1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  const __m256i rgb = _mm256_set1_epi32(0x00FFFFFF);
  uint32_t x = 0;
  for (; x + 8 <= dstWidth; x += 8) {
    const uint32_t first = columns[x];
    __m256i v;
    if (columns[x + 7] == first + 21 && size_t{first} + 28 <= rowBytes) {
      const uint8_t* s = row + first;
      v = _mm256_shuffle_epi8(_mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(s + 12),
                                                  reinterpret_cast<const __m128i*>(s)),
                              spread);
    } else if (size_t{columns[x + 7]} + 4 <= rowBytes) {
      const __m256i at = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(columns + x));
      v = _mm256_and_si256(_mm256_i32gather_epi32(reinterpret_cast<const int*>(row), at, 1), rgb);
    } else {
      break;
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + size_t{x} * 4), v);
  }
  RowPlain(row, rowBytes, out + size_t{x} * 4, dstWidth - x, columns + x);
}

#endif

void Stretch(RowFn rowFn, const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint8_t* dst,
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
      std::memcpy(out, previous, size_t{dstWidth} * 4);
      continue;
    }
    rowFn(src + size_t{srcHeight - 1 - sy} * srcRow, srcRow, out, dstWidth, columns);
    previous = out;
    previousRow = sy;
  }
}

}  // namespace

void StretchNearestPlain(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint8_t* dst,
                         size_t dstStride, uint32_t dstWidth, uint32_t dstHeight,
                         uint32_t* columns) {
  Stretch(RowPlain, src, srcWidth, srcHeight, dst, dstStride, dstWidth, dstHeight, columns);
}

void StretchNearestAvx2(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint8_t* dst,
                        size_t dstStride, uint32_t dstWidth, uint32_t dstHeight,
                        uint32_t* columns) {
#if LUMIFLIC_X86_SIMD
  Stretch(RowAvx2, src, srcWidth, srcHeight, dst, dstStride, dstWidth, dstHeight, columns);
#else
  Stretch(RowPlain, src, srcWidth, srcHeight, dst, dstStride, dstWidth, dstHeight, columns);
#endif
}

void StretchNearest(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint8_t* dst,
                    size_t dstStride, uint32_t dstWidth, uint32_t dstHeight, uint32_t* columns) {
  static const auto form = PickForm(StretchNearestPlain, StretchNearestAvx2);
  form(src, srcWidth, srcHeight, dst, dstStride, dstWidth, dstHeight, columns);
}

}  // namespace lumiflic
