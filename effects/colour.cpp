#include "effects/colour.h"

namespace lumiflic {

uint8_t GrayLevel(uint8_t b, uint8_t g, uint8_t r) {
  // The weights add up to 100, so the sum lies in 0..25500 and the quotient in 0..255.
  return static_cast<uint8_t>((30 * r + 59 * g + 11 * b) / 100);
}

void GrayRow(const uint8_t* src, uint8_t* dst, int32_t count) {
  for (int32_t i = 0; i < count; ++i, src += 3, dst += 3) {
    const uint8_t g = GrayLevel(src[0], src[1], src[2]);
    dst[0] = g;
    dst[1] = g;
    dst[2] = g;
  }
}

void SepiaToneRow(uint8_t* row, int32_t count) {
  // Products stay below 240 * 256, well inside 32 bits.
  for (int32_t i = 0; i < count; ++i, row += 3) {
    row[0] = static_cast<uint8_t>(row[0] * 145 / 255);
    row[1] = static_cast<uint8_t>(row[1] * 200 / 255);
    row[2] = static_cast<uint8_t>(row[2] * 240 / 255);
  }
}

void NegativeRow(const uint8_t* src, uint8_t* dst, int32_t count) {
  for (int32_t i = 0; i < 3 * count; ++i) dst[i] = static_cast<uint8_t>(255 - src[i]);
}

void GreenRow(const uint8_t* src, uint8_t* dst, int32_t count) {
  for (int32_t i = 0; i < count; ++i, src += 3, dst += 3) {
    const uint8_t b = src[0], g = src[1], r = src[2];
    dst[0] = b;
    dst[1] = r;
    dst[2] = g;
  }
}

void BlueRow(const uint8_t* src, uint8_t* dst, int32_t count) {
  for (int32_t i = 0; i < count; ++i, src += 3, dst += 3) {
    const uint8_t b = src[0], g = src[1], r = src[2];
    dst[0] = r;
    dst[1] = g;
    dst[2] = b;
  }
}

void ColourMaskRow(uint8_t* row, int32_t count, bool keepBlue, bool keepGreen, bool keepRed) {
  const uint8_t mb = keepBlue ? 0xFF : 0, mg = keepGreen ? 0xFF : 0, mr = keepRed ? 0xFF : 0;
  for (int32_t i = 0; i < count; ++i, row += 3) {
    row[0] &= mb;
    row[1] &= mg;
    row[2] &= mr;
  }
}

namespace {

// Calls rowFn(y, byte offset of column left, pixel count) for every region row; an
// empty region visits nothing.
template <typename RowFn>
void ForEachRegionRow(const FrameStore& store, RowFn rowFn) {
  const Region& r = store.region;
  if (r.empty()) return;
  const int32_t count = r.right - r.left;
  const size_t left = static_cast<size_t>(r.left) * 3;
  for (int32_t y = r.top; y < r.bottom; ++y) rowFn(y, left, count);
}

// current -> output through a row kernel of the form (src, dst, count).
void MapRegion(FrameStore& store, void (*rowKernel)(const uint8_t*, uint8_t*, int32_t)) {
  ForEachRegionRow(store, [&](int32_t y, size_t left, int32_t count) {
    rowKernel(store.Row(store.current, y) + left, store.Row(store.output, y) + left, count);
  });
}

}  // namespace

void GrayRegion(const FrameStore& store, const PictureBuffer& src, PictureBuffer& dst) {
  ForEachRegionRow(store, [&](int32_t y, size_t left, int32_t count) {
    GrayRow(store.Row(src, y) + left, store.Row(dst, y) + left, count);
  });
}

void ApplySepia(FrameStore& store) {
  GrayRegion(store, store.current, store.output);
  ForEachRegionRow(store, [&](int32_t y, size_t left, int32_t count) {
    SepiaToneRow(store.Row(store.output, y) + left, count);
  });
}

void ApplyNegative(FrameStore& store) {
  MapRegion(store, NegativeRow);
}
void ApplyGreen(FrameStore& store) {
  MapRegion(store, GreenRow);
}
void ApplyBlue(FrameStore& store) {
  MapRegion(store, BlueRow);
}

void ApplyColourSwitch(FrameStore& store, const EffectState& state) {
  const bool red = state.redKeyDown != 0, green = state.greenKeyDown != 0,
             blue = state.blueKeyDown != 0;
  if (!red && !green && !blue) {
    GrayRegion(store, store.current, store.output);
    return;
  }
  // Masks output in place: on a tick without a frame it masks the last output again.
  ForEachRegionRow(store, [&](int32_t y, size_t left, int32_t count) {
    ColourMaskRow(store.Row(store.output, y) + left, count, blue, green, red);
  });
}

}  // namespace lumiflic
