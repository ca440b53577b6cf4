#include "effects/relief.h"

#include <algorithm>
#include <cstddef>

#include "effects/colour.h"

namespace lumiflic {

void SmoothRow(const uint8_t* above, const uint8_t* row, const uint8_t* below, uint8_t* dst,
               int32_t count) {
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

void WoodcutRow(const uint8_t* above, const uint8_t* row, const uint8_t* below, uint8_t* dst,
                int32_t count, int8_t strength) {
  for (int32_t i = 0; i < count; ++i, above += 3, row += 3, below += 3, dst += 3) {
    const int16_t d = Scaled(strength, KernelSum(WoodcutKernel, above, row, below));
    // Both directions of an edge come out light.
    const int magnitude = d < 0 ? -d : d;
    PutGray(dst, ClampToByte(magnitude));
  }
}

void EngravingRow(const uint8_t* above, const uint8_t* row, const uint8_t* below, uint8_t* dst,
                  int32_t count, int8_t strength) {
  for (int32_t i = 0; i < count; ++i, above += 3, row += 3, below += 3, dst += 3) {
    const int16_t d = Scaled(strength, KernelSum(EngravingKernel, above, row, below));
    PutGray(dst, ClampToByte(d + 127));
  }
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

void ApplyRelief(FrameStore& store, int8_t strength, ReliefRowKernel rowKernel) {
  // The scratch gray picture is allocated with the store, so no tick allocates; a
  // store without one leaves the picture plain.
  PictureBuffer& gray = store.gray;
  if (gray.size() != store.PictureBytes()) return;
  SmoothRegion(store);
  GrayRegion(store, store.current, gray);
  const FrameStore& s = store;
  ForEachInteriorRow(store, [&](int32_t y, size_t left, int32_t count) {
    rowKernel(s.Row(gray, y - 1) + left, s.Row(gray, y) + left, s.Row(gray, y + 1) + left,
              store.Row(store.output, y) + left, count, strength);
  });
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
  ApplyRelief(store, strength, WoodcutRow);
}

void ApplyEngraving(FrameStore& store, int8_t strength) {
  ApplyRelief(store, strength, EngravingRow);
}

void RaiseStrength(int8_t& strength) {
  if (strength < 5) strength = static_cast<int8_t>(strength + 1);
}

void LowerStrength(int8_t& strength) {
  if (strength > 1) strength = static_cast<int8_t>(strength - 1);
}

}  // namespace lumiflic
