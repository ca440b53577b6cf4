#include "effects/relief.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "effects/bgr_avx2.h"
#include "effects/colour.h"
#include "pipeline/simd.h"

namespace lumiflic {

void SmoothRowReference(const uint8_t* above, const uint8_t* row, const uint8_t* below,
                        uint8_t* dst, int32_t count) {
  // Each channel on its own: the neighbour of byte p is p - 3 or p + 3. The sum is
  // at most 8 * 255 and never negative, so the division rounds down.
  for (int32_t p = 0; p < 3 * count; ++p) {
    const int sum = above[p - 3] + above[p] + above[p + 3] + row[p - 3] + row[p + 3] +
                    below[p - 3] + below[p] + below[p + 3];
    dst[p] = static_cast<uint8_t>(sum / 8);
  }
}

namespace {

// S = sum of tap * gray level over the neighbourhood of the pixel at `row`. |S| <=
// 8 * 255 for either kernel, so 16 bits hold it exactly.
inline int16_t KernelSum(const ReliefKernel& k, const uint8_t* above, const uint8_t* row,
                         const uint8_t* below) {
  const uint8_t* rows[3] = {above, row, below};
  constexpr ptrdiff_t kColumn[3] = {-3, 0, 3};
  int16_t s = 0;
  for (int ky = 0; ky < 3; ++ky) {
    for (int kx = 0; kx < 3; ++kx) {
      s = static_cast<int16_t>(s + k[ky][kx] * rows[ky][kColumn[kx]]);
    }
  }
  return s;
}

// d = strength * S; with strengths 1..5, |d| <= 5 * 8 * 255 fits in 16 bits.
inline int16_t Scaled(int8_t strength, int16_t s) {
  return static_cast<int16_t>(strength * s);
}

inline uint8_t ClampToByte(int v) {
  return static_cast<uint8_t>(std::clamp(v, 0, 255));
}

inline void PutGray(uint8_t* dst, uint8_t v) {
  dst[0] = v;
  dst[1] = v;
  dst[2] = v;
}

}  // namespace

void WoodcutRowReference(const uint8_t* above, const uint8_t* row, const uint8_t* below,
                         uint8_t* dst, int32_t count, int8_t strength) {
  for (int32_t i = 0; i < count; ++i, above += 3, row += 3, below += 3, dst += 3) {
    const int16_t d = Scaled(strength, KernelSum(WoodcutKernel, above, row, below));
    // Both directions of an edge come out light.
    const int magnitude = d < 0 ? -d : d;
    PutGray(dst, ClampToByte(magnitude));
  }
}

void EngravingRowReference(const uint8_t* above, const uint8_t* row, const uint8_t* below,
                           uint8_t* dst, int32_t count, int8_t strength) {
  for (int32_t i = 0; i < count; ++i, above += 3, row += 3, below += 3, dst += 3) {
    const int16_t d = Scaled(strength, KernelSum(EngravingKernel, above, row, below));
    PutGray(dst, ClampToByte(d + 127));
  }
}

namespace {

#if defined(__x86_64__)

// 32 bytes (SmoothRow) or 32 pixels (the kernels) a step, then the plain form for
// the rest of the row. Every load stays within the bytes the plain form reads:
// from one pixel left of the first to one pixel right of the last.

// Mean of the eight neighbours of each of the 32 bytes at `row`.
LUMIFLIC_AVX2 inline __m256i Smooth32(const uint8_t* above, const uint8_t* row,
                                      const uint8_t* below) {
  using namespace avx2;
  const __m256i n[8] = {Load32(above - 3), Load32(above),     Load32(above + 3), Load32(row - 3),
                        Load32(row + 3),   Load32(below - 3), Load32(below),     Load32(below + 3)};
  __m256i mean[2];
#pragma GCC unroll 8
  for (int half = 0; half < 2; ++half) {
    // At most 8 * 255 in a 16-bit lane.
    __m256i sum = Widen(n[0], half);
#pragma GCC unroll 8
    for (int k = 1; k < 8; ++k) sum = _mm256_add_epi16(sum, Widen(n[k], half));
    mean[half] = _mm256_srli_epi16(sum, 3);
  }
  return Narrow(mean[0], mean[1]);
}

// The gray levels (the B bytes) of 32 pixels from `first` on, one a byte.
LUMIFLIC_AVX2 inline __m256i LoadLevels(const uint8_t* first) {
  return avx2::SplitPlane(avx2::LoadChunks(first), 0);
}

// The levels of the 3 x 3 neighbourhoods of 32 pixels: [row][column], -1..+1.
struct Neighbourhood {
  __m256i v[3][3];
};

LUMIFLIC_AVX2 inline Neighbourhood LoadNeighbourhood(const uint8_t* above, const uint8_t* row,
                                                     const uint8_t* below) {
  Neighbourhood n;
  const uint8_t* rows[3] = {above, row, below};
#pragma GCC unroll 8
  for (int ky = 0; ky < 3; ++ky) {
#pragma GCC unroll 8
    for (int kx = 0; kx < 3; ++kx) n.v[ky][kx] = LoadLevels(rows[ky] + 3 * (kx - 1));
  }
  return n;
}

// d = strength * S in 16 bits, wrapping as the plain form's int16_t does.
LUMIFLIC_AVX2 inline __m256i Scale(__m256i s, __m256i strength) {
  return _mm256_mullo_epi16(s, strength);
}

using KernelBlockFn = void (*)(const uint8_t* above, const uint8_t* row, const uint8_t* below,
                               uint8_t* dst, int8_t strength);
using PlainKernelRowFn = void (*)(const uint8_t*, const uint8_t*, const uint8_t*, uint8_t*, int32_t,
                                  int8_t);

// A row of `count` interior pixels through kBlock, 32 pixels at a time, the rest as
// one more block that ends on the last pixel (pixels done twice come out the same);
// a row written over one it reads goes through the plain form.
template <KernelBlockFn kBlock>
LUMIFLIC_AVX2 inline void KernelBlocks(const uint8_t* above, const uint8_t* row,
                                       const uint8_t* below, uint8_t* dst, int32_t count,
                                       int8_t strength, PlainKernelRowFn plain) {
  // Written in place, a pixel's neighbours would be read after they were written.
  const size_t bytes = 3 * static_cast<size_t>(count), read = bytes + 6;
  if (!avx2::Disjoint(dst, bytes, above - 3, read) || !avx2::Disjoint(dst, bytes, row - 3, read) ||
      !avx2::Disjoint(dst, bytes, below - 3, read)) {
    return plain(above, row, below, dst, count, strength);
  }
  int32_t i = 0;
  for (; i + 32 <= count; i += 32) {
    kBlock(above + 3 * i, row + 3 * i, below + 3 * i, dst + 3 * i, strength);
  }
  if (i == count) return;
  if (count >= 32) {
    const int32_t last = 3 * (count - 32);
    kBlock(above + last, row + last, below + last, dst + last, strength);
  } else {
    plain(above + 3 * i, row + 3 * i, below + 3 * i, dst + 3 * i, count - i, strength);
  }
}

LUMIFLIC_AVX2 inline void SmoothBlock(const uint8_t* above, const uint8_t* row,
                                      const uint8_t* below, uint8_t* dst, int8_t) {
  // 32 pixels as three runs of 32 bytes.
#pragma GCC unroll 8
  for (int part = 0; part < 96; part += 32) {
    avx2::Store32(dst + part, Smooth32(above + part, row + part, below + part));
  }
}

void SmoothRowPlain(const uint8_t* above, const uint8_t* row, const uint8_t* below, uint8_t* dst,
                    int32_t count, int8_t) {
  SmoothRowReference(above, row, below, dst, count);
}

LUMIFLIC_AVX2 void SmoothRowAvx2(const uint8_t* above, const uint8_t* row, const uint8_t* below,
                                 uint8_t* dst, int32_t count) {
  KernelBlocks<SmoothBlock>(above, row, below, dst, count, 0, SmoothRowPlain);
}

LUMIFLIC_AVX2 inline void WoodcutBlock(const uint8_t* above, const uint8_t* row,
                                       const uint8_t* below, uint8_t* dst, int8_t strength) {
  using namespace avx2;
  const __m256i k = _mm256_set1_epi16(strength);
  const __m256i byteMax = _mm256_set1_epi16(255);
  const Neighbourhood n = LoadNeighbourhood(above, row, below);
  __m256i level[2];
#pragma GCC unroll 8
  for (int half = 0; half < 2; ++half) {
    __m256i ring = _mm256_setzero_si256();
#pragma GCC unroll 8
    for (int ky = 0; ky < 3; ++ky) {
#pragma GCC unroll 8
      for (int kx = 0; kx < 3; ++kx) {
        if (ky != 1 || kx != 1) ring = _mm256_add_epi16(ring, Widen(n.v[ky][kx], half));
      }
    }
    const __m256i s = _mm256_sub_epi16(ring, _mm256_slli_epi16(Widen(n.v[1][1], half), 3));
    // |d|, and 255 for anything larger; -32768 has no 16-bit magnitude but is
    // above 255 read unsigned.
    level[half] = _mm256_min_epu16(_mm256_abs_epi16(Scale(s, k)), byteMax);
  }
  StoreGray(dst, Narrow(level[0], level[1]));
}

LUMIFLIC_AVX2 void WoodcutRowAvx2(const uint8_t* above, const uint8_t* row, const uint8_t* below,
                                  uint8_t* dst, int32_t count, int8_t strength) {
  KernelBlocks<WoodcutBlock>(above, row, below, dst, count, strength, WoodcutRowReference);
}

LUMIFLIC_AVX2 inline void EngravingBlock(const uint8_t* above, const uint8_t* row,
                                         const uint8_t* below, uint8_t* dst, int8_t strength) {
  using namespace avx2;
  const __m256i k = _mm256_set1_epi16(strength);
  const __m256i middle = _mm256_set1_epi16(127);
  const Neighbourhood n = LoadNeighbourhood(above, row, below);
  __m256i level[2];
#pragma GCC unroll 8
  for (int half = 0; half < 2; ++half) {
    __m256i s = _mm256_setzero_si256();
#pragma GCC unroll 8
    for (int ky = 0; ky < 3; ++ky) {
      s = _mm256_add_epi16(s, _mm256_sub_epi16(Widen(n.v[ky][2], half), Widen(n.v[ky][0], half)));
    }
    // d + 127, saturating where the plain form's int sum passes 16 bits; the
    // narrowing clamps to 0..255.
    level[half] = _mm256_adds_epi16(Scale(s, k), middle);
  }
  StoreGray(dst, Narrow(level[0], level[1]));
}

LUMIFLIC_AVX2 void EngravingRowAvx2(const uint8_t* above, const uint8_t* row, const uint8_t* below,
                                    uint8_t* dst, int32_t count, int8_t strength) {
  KernelBlocks<EngravingBlock>(above, row, below, dst, count, strength, EngravingRowReference);
}

#endif

using SmoothRowFn = void (*)(const uint8_t*, const uint8_t*, const uint8_t*, uint8_t*, int32_t);
using KernelRowFn = void (*)(const uint8_t*, const uint8_t*, const uint8_t*, uint8_t*, int32_t,
                             int8_t);

// The one place the forms are chosen.
struct ReliefKernels {
  SmoothRowFn smooth = SmoothRowReference;
  KernelRowFn woodcut = WoodcutRowReference;
  KernelRowFn engraving = EngravingRowReference;
};

const ReliefKernels& Kernels() {
  static const ReliefKernels kernels{
      PickForm<SmoothRowFn>(SmoothRowReference, LUMIFLIC_FORM(SmoothRowAvx2)),
      PickForm<KernelRowFn>(WoodcutRowReference, LUMIFLIC_FORM(WoodcutRowAvx2)),
      PickForm<KernelRowFn>(EngravingRowReference, LUMIFLIC_FORM(EngravingRowAvx2))};
  return kernels;
}

}  // namespace

ReliefRowsAvx2 ReliefAvx2Forms() {
  ReliefRowsAvx2 forms;
#if defined(__x86_64__)
  if (CpuHasAvx2()) forms = {SmoothRowAvx2, WoodcutRowAvx2, EngravingRowAvx2};
#endif
  return forms;
}

void SmoothRow(const uint8_t* above, const uint8_t* row, const uint8_t* below, uint8_t* dst,
               int32_t count) {
  Kernels().smooth(above, row, below, dst, count);
}

void WoodcutRow(const uint8_t* above, const uint8_t* row, const uint8_t* below, uint8_t* dst,
                int32_t count, int8_t strength) {
  Kernels().woodcut(above, row, below, dst, count, strength);
}

void EngravingRow(const uint8_t* above, const uint8_t* row, const uint8_t* below, uint8_t* dst,
                  int32_t count, int8_t strength) {
  Kernels().engraving(above, row, below, dst, count, strength);
}

namespace {

// Calls rowFn(y, byte offset of column left + 1, pixel count) for every interior row
// (left + 1 <= x < right - 1, top + 1 <= y < bottom - 1); a region narrower or lower
// than 3 pixels has none.
template <typename RowFn>
void ForEachInteriorRow(const FrameStore& store, RowFn rowFn) {
  const Region& r = store.region;
  const int32_t count = r.right - r.left - 2;
  if (count <= 0) return;
  const size_t left = static_cast<size_t>(r.left + 1) * 3;
  for (int32_t y = r.top + 1; y < r.bottom - 1; ++y) rowFn(y, left, count);
}

using ReliefRowKernel = void (*)(const uint8_t*, const uint8_t*, const uint8_t*, uint8_t*, int32_t,
                                 int8_t);

// The scratch gray picture is allocated with the store, so no tick allocates; a
// store without one leaves the picture plain.
bool HasScratch(const FrameStore& store) {
  return store.gray.size() == store.PictureBytes();
}

// The passes as they are defined, one after the other over the whole region, with
// the plain row kernels: the reference for the streamed form.
void ApplyReliefPassByPass(FrameStore& store, int8_t strength, ReliefRowKernel rowKernel) {
  if (!HasScratch(store)) return;
  ForEachInteriorRow(store, [&](int32_t y, size_t left, int32_t count) {
    const PictureBuffer& current = store.current;
    SmoothRowReference(store.Row(current, y - 1) + left, store.Row(current, y) + left,
                       store.Row(current, y + 1) + left, store.Row(store.output, y) + left, count);
  });
  std::copy_n(store.output.data(), store.PictureBytes(), store.current.data());
  const Region& r = store.region;
  if (!r.empty()) {
    for (int32_t y = r.top; y < r.bottom; ++y) {
      const size_t left = static_cast<size_t>(r.left) * 3;
      GrayRowReference(store.Row(store.current, y) + left, store.Row(store.gray, y) + left,
                       r.right - r.left);
    }
  }
  const FrameStore& s = store;
  ForEachInteriorRow(store, [&](int32_t y, size_t left, int32_t count) {
    rowKernel(s.Row(s.gray, y - 1) + left, s.Row(s.gray, y) + left, s.Row(s.gray, y + 1) + left,
              store.Row(store.output, y) + left, count, strength);
  });
}

// The same passes in one sweep down the region, so that each row is worked on while
// it is still in cache. At row y: smooth it into output, take its gray levels
// (output now holds what the whole-picture copy would put into current), put the
// smoothed row y - 1 into current (smoothing row y was the last to read the camera's
// row y - 1), and run the kernel of row y - 1, whose three gray rows now exist.
void ApplyReliefStreamed(FrameStore& store, int8_t strength, ReliefRowKernel rowKernel) {
  if (!HasScratch(store)) return;
  const Region& r = store.region;
  const size_t rowBytes = store.RowBytes();
  // Deliberately back into current, as the effect is defined: the region dialog's
  // still is the smoothed picture until the next frame arrives.
  const auto settleRow = [&](int32_t y) {
    std::memcpy(store.Row(store.current, y), store.Row(store.output, y), rowBytes);
  };
  if (r.empty()) {
    std::copy_n(store.output.data(), store.PictureBytes(), store.current.data());
    return;
  }
  for (int32_t y = 0; y < r.top; ++y) settleRow(y);
  const int32_t width = r.right - r.left, interior = width - 2;
  const size_t left = static_cast<size_t>(r.left) * 3, innerLeft = left + 3;
  const PictureBuffer& current = store.current;
  for (int32_t y = r.top; y < r.bottom; ++y) {
    if (y > r.top && y < r.bottom - 1 && interior > 0) {
      SmoothRow(store.Row(current, y - 1) + innerLeft, store.Row(current, y) + innerLeft,
                store.Row(current, y + 1) + innerLeft, store.Row(store.output, y) + innerLeft,
                interior);
    }
    GrayRow(store.Row(store.output, y) + left, store.Row(store.gray, y) + left, width);
    if (y == r.top) continue;
    settleRow(y - 1);
    if (y - 1 > r.top && interior > 0) {
      const FrameStore& s = store;
      rowKernel(s.Row(s.gray, y - 2) + innerLeft, s.Row(s.gray, y - 1) + innerLeft,
                s.Row(s.gray, y) + innerLeft, store.Row(store.output, y - 1) + innerLeft, interior,
                strength);
    }
  }
  for (int32_t y = r.bottom - 1; y < store.height; ++y) settleRow(y);
}

}  // namespace

void SmoothRegion(FrameStore& store) {
  ForEachInteriorRow(store, [&](int32_t y, size_t left, int32_t count) {
    const PictureBuffer& current = store.current;
    SmoothRow(store.Row(current, y - 1) + left, store.Row(current, y) + left,
              store.Row(current, y + 1) + left, store.Row(store.output, y) + left, count);
  });
  // Whole picture, even with an empty interior.
  std::copy_n(store.output.data(), store.PictureBytes(), store.current.data());
}

void ApplyWoodcut(FrameStore& store, int8_t strength) {
  ApplyReliefStreamed(store, strength, WoodcutRow);
}

void ApplyEngraving(FrameStore& store, int8_t strength) {
  ApplyReliefStreamed(store, strength, EngravingRow);
}

void ApplyWoodcutReference(FrameStore& store, int8_t strength) {
  ApplyReliefPassByPass(store, strength, WoodcutRowReference);
}

void ApplyEngravingReference(FrameStore& store, int8_t strength) {
  ApplyReliefPassByPass(store, strength, EngravingRowReference);
}

void RaiseStrength(int8_t& strength) {
  if (strength < 5) strength = static_cast<int8_t>(strength + 1);
}

void LowerStrength(int8_t& strength) {
  if (strength > 1) strength = static_cast<int8_t>(strength - 1);
}

}  // namespace lumiflic
