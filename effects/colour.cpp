#include "effects/colour.h"

#include "effects/bgr_avx2.h"
#include "pipeline/simd.h"

namespace lumiflic {

uint8_t GrayLevel(uint8_t b, uint8_t g, uint8_t r) {
  // The weights add up to 100, so the sum lies in 0..25500 and the quotient in 0..255.
  return static_cast<uint8_t>((30 * r + 59 * g + 11 * b) / 100);
}

void GrayRowReference(const uint8_t* src, uint8_t* dst, int32_t count) {
  for (int32_t i = 0; i < count; ++i, src += 3, dst += 3) {
    const uint8_t g = GrayLevel(src[0], src[1], src[2]);
    dst[0] = g;
    dst[1] = g;
    dst[2] = g;
  }
}

void SepiaToneRowReference(uint8_t* row, int32_t count) {
  // Products stay below 240 * 256, well inside 32 bits.
  for (int32_t i = 0; i < count; ++i, row += 3) {
    row[0] = static_cast<uint8_t>(row[0] * 145 / 255);
    row[1] = static_cast<uint8_t>(row[1] * 200 / 255);
    row[2] = static_cast<uint8_t>(row[2] * 240 / 255);
  }
}

void SepiaRowReference(const uint8_t* src, uint8_t* dst, int32_t count) {
  GrayRowReference(src, dst, count);
  SepiaToneRowReference(dst, count);
}

void NegativeRowReference(const uint8_t* src, uint8_t* dst, int32_t count) {
  for (int32_t i = 0; i < 3 * count; ++i) dst[i] = static_cast<uint8_t>(255 - src[i]);
}

void GreenRowReference(const uint8_t* src, uint8_t* dst, int32_t count) {
  for (int32_t i = 0; i < count; ++i, src += 3, dst += 3) {
    const uint8_t b = src[0], g = src[1], r = src[2];
    dst[0] = b;
    dst[1] = r;
    dst[2] = g;
  }
}

void BlueRowReference(const uint8_t* src, uint8_t* dst, int32_t count) {
  for (int32_t i = 0; i < count; ++i, src += 3, dst += 3) {
    const uint8_t b = src[0], g = src[1], r = src[2];
    dst[0] = r;
    dst[1] = g;
    dst[2] = b;
  }
}

void ColourMaskRowReference(uint8_t* row, int32_t count, bool keepBlue, bool keepGreen,
                            bool keepRed) {
  const uint8_t mb = keepBlue ? 0xFF : 0, mg = keepGreen ? 0xFF : 0, mr = keepRed ? 0xFF : 0;
  for (int32_t i = 0; i < count; ++i, row += 3) {
    row[0] &= mb;
    row[1] &= mg;
    row[2] &= mr;
  }
}

namespace {

#if defined(__x86_64__)

// 32 pixels a step, then the plain form for the rest of the row.

// The gray levels of a block as 16-bit values: half h holds pixels 8h..8h + 7 of each
// lane, as avx2::Narrow joins them.
struct Levels {
  __m256i half[2];
};

// pshufb masks that gather, from the chunks of a block (avx2::Chunks), pixels 8h..8h + 7
// of each lane as B,G byte pairs (bg[h][c]) and as R zero-extended to 16 bits
// (r[h][c]). Half 0 draws on chunks 0 and 1, half 1 on chunks 1 and 2.
struct GrayMasks {
  alignas(32) uint8_t bg[2][3][32];
  alignas(32) uint8_t r[2][3][32];
  constexpr GrayMasks() : bg{}, r{} {
    for (int h = 0; h < 2; ++h) {
      for (int c = 0; c < 3; ++c) {
        for (int i = 0; i < 32; ++i) {
          const int out = i % 16, pixel = 8 * h + out / 2;
          const auto from = [c](int byte) {
            return byte / 16 == c ? static_cast<uint8_t>(byte % 16) : uint8_t{0x80};
          };
          bg[h][c][i] = from(3 * pixel + out % 2);
          r[h][c][i] = out % 2 == 0 ? from(3 * pixel + 2) : uint8_t{0x80};
        }
      }
    }
  }
};
constexpr GrayMasks kGrayMasks;

LUMIFLIC_AVX2 inline __m256i Gather(const avx2::Chunks& v, const uint8_t (&m)[3][32], int first) {
  return _mm256_or_si256(_mm256_shuffle_epi8(v.c[first], avx2::Mask(m[first])),
                         _mm256_shuffle_epi8(v.c[first + 1], avx2::Mask(m[first + 1])));
}

LUMIFLIC_AVX2 inline Levels GrayLevels(const avx2::Chunks& v) {
  using namespace avx2;
  // 11 B + 59 G from each byte pair (at most 70 * 255, no saturation), then 30 R;
  // at most 100 * 255 = 25500 in all.
  const __m256i bgWeights = _mm256_set1_epi16(static_cast<int16_t>((59 << 8) | 11));
  const __m256i w30 = _mm256_set1_epi16(30);
  Levels levels;
#pragma GCC unroll 8
  for (int h = 0; h < 2; ++h) {
    const __m256i bg = Gather(v, kGrayMasks.bg[h], h), r = Gather(v, kGrayMasks.r[h], h);
    const __m256i sum =
        _mm256_add_epi16(_mm256_maddubs_epi16(bg, bgWeights), _mm256_mullo_epi16(r, w30));
    levels.half[h] = Div100(sum);
  }
  return levels;
}

LUMIFLIC_AVX2 inline void GrayBlock(const uint8_t* src, uint8_t* dst) {
  const Levels g = GrayLevels(avx2::LoadChunks(src));
  avx2::StoreGray(dst, avx2::Narrow(g.half[0], g.half[1]));
}

LUMIFLIC_AVX2 void GrayRowAvx2(const uint8_t* src, uint8_t* dst, int32_t count) {
  avx2::MapBlocks<GrayBlock>(src, dst, count, GrayRowReference);
}

// level * factor / 255 as one high multiply: for every level 0..255,
// floor(level * f / 255) = (level * k) >> 16 with k = 37266, 51401, 61681 for
// f = 145, 200, 240 (the every-pixel test proves it).
LUMIFLIC_AVX2 inline __m256i Tone(const Levels& g, uint16_t k) {
  const __m256i m = _mm256_set1_epi16(static_cast<int16_t>(k));
  return avx2::Narrow(_mm256_mulhi_epu16(g.half[0], m), _mm256_mulhi_epu16(g.half[1], m));
}

LUMIFLIC_AVX2 inline void SepiaBlock(const uint8_t* src, uint8_t* dst) {
  const Levels g = GrayLevels(avx2::LoadChunks(src));
  avx2::StorePlanes(dst, avx2::Planes{Tone(g, 37266), Tone(g, 51401), Tone(g, 61681)});
}

LUMIFLIC_AVX2 void SepiaRowAvx2(const uint8_t* src, uint8_t* dst, int32_t count) {
  avx2::MapBlocks<SepiaBlock>(src, dst, count, SepiaRowReference);
}

LUMIFLIC_AVX2 inline void NegativeBlock(const uint8_t* src, uint8_t* dst) {
  const __m256i ones = _mm256_set1_epi8(-1);
#pragma GCC unroll 8
  for (int k = 0; k < 96; k += 32) {
    avx2::Store32(dst + k, _mm256_xor_si256(avx2::Load32(src + k), ones));
  }
}

LUMIFLIC_AVX2 void NegativeRowAvx2(const uint8_t* src, uint8_t* dst, int32_t count) {
  avx2::MapBlocks<NegativeBlock>(src, dst, count, NegativeRowReference);
}

// Exchanging two channels d bytes apart: byte j of the output is byte j + d of the
// input where j is the lower channel of its pixel, j - d where it is the upper one,
// and j otherwise. Three overlapping loads and two blends per 32 bytes, with masks
// by the position of each byte in its pixel.
template <int kD, int kLower>
struct SwapMasks {
  // [k]: the k-th 32 bytes of a 96-byte (32-pixel) step, which starts on a pixel.
  alignas(32) uint8_t fromNext[3][32];
  alignas(32) uint8_t fromPrevious[3][32];
  constexpr SwapMasks() : fromNext{}, fromPrevious{} {
#pragma GCC unroll 8
    for (int k = 0; k < 3; ++k) {
      for (int i = 0; i < 32; ++i) {
        const int channel = (32 * k + i) % 3;
        fromNext[k][i] = channel == kLower ? 0xFF : 0;
        fromPrevious[k][i] = channel == kLower + kD ? 0xFF : 0;
      }
    }
  }
};

template <int kD, int kLower>
LUMIFLIC_AVX2 void SwapRowAvx2(const uint8_t* src, uint8_t* dst, int32_t count,
                               void (*plain)(const uint8_t*, uint8_t*, int32_t)) {
  using namespace avx2;
  static constexpr SwapMasks<kD, kLower> kMasks;
  // The loads reach kD bytes either side of a step: the first pixel and the last
  // ones go to the plain form.
  const int32_t bytes = 3 * count;
  // Each step reads bytes that the one before has written when the row is
  // exchanged in place.
  if (!Disjoint(src, bytes, dst, bytes)) return plain(src, dst, count);
  int32_t i = 1;
  if (count > 0) plain(src, dst, 1);
  for (; 3 * i + 96 + kD <= bytes; i += 32) {
    Prefetch(src + 3 * i);
    const uint8_t* s = src + 3 * i;
    uint8_t* d = dst + 3 * i;
#pragma GCC unroll 8
    for (int k = 0; k < 3; ++k) {
      const __m256i same = Load32(s + 32 * k), next = Load32(s + 32 * k + kD),
                    previous = Load32(s + 32 * k - kD);
      const __m256i v = _mm256_blendv_epi8(same, next, Mask(kMasks.fromNext[k]));
      Store32(d + 32 * k, _mm256_blendv_epi8(v, previous, Mask(kMasks.fromPrevious[k])));
    }
  }
  if (i == count) return;
  // One more step ending a pixel short of the row's end, when the source is not
  // written by it; the last pixel then on its own.
  if (count >= 34) {
    i = count - 33;
    const uint8_t* s = src + 3 * i;
    uint8_t* d = dst + 3 * i;
#pragma GCC unroll 8
    for (int k = 0; k < 3; ++k) {
      const __m256i same = Load32(s + 32 * k), next = Load32(s + 32 * k + kD),
                    previous = Load32(s + 32 * k - kD);
      const __m256i v = _mm256_blendv_epi8(same, next, Mask(kMasks.fromNext[k]));
      Store32(d + 32 * k, _mm256_blendv_epi8(v, previous, Mask(kMasks.fromPrevious[k])));
    }
    i = count - 1;
  }
  plain(src + 3 * i, dst + 3 * i, count - i);
}

LUMIFLIC_AVX2 void GreenRowAvx2(const uint8_t* src, uint8_t* dst, int32_t count) {
  SwapRowAvx2<1, 1>(src, dst, count, GreenRowReference);
}

LUMIFLIC_AVX2 void BlueRowAvx2(const uint8_t* src, uint8_t* dst, int32_t count) {
  SwapRowAvx2<2, 0>(src, dst, count, BlueRowReference);
}

LUMIFLIC_AVX2 inline void MaskBlock(uint8_t* p, __m256i m0, __m256i m1, __m256i m2) {
  avx2::Store32(p, _mm256_and_si256(avx2::Load32(p), m0));
  avx2::Store32(p + 32, _mm256_and_si256(avx2::Load32(p + 32), m1));
  avx2::Store32(p + 64, _mm256_and_si256(avx2::Load32(p + 64), m2));
}

LUMIFLIC_AVX2 void ColourMaskRowAvx2(uint8_t* row, int32_t count, bool keepBlue, bool keepGreen,
                                     bool keepRed) {
  // 96 bytes hold 32 whole pixels, so one mask pattern serves every step.
  alignas(32) uint8_t pattern[96];
  for (int j = 0; j < 96; ++j) {
    const bool keep = j % 3 == 0 ? keepBlue : j % 3 == 1 ? keepGreen : keepRed;
    pattern[j] = keep ? 0xFF : 0;
  }
  const __m256i m0 = avx2::Load32(pattern), m1 = avx2::Load32(pattern + 32),
                m2 = avx2::Load32(pattern + 64);
  int32_t i = 0;
  for (; i + 32 <= count; i += 32) MaskBlock(row + 3 * i, m0, m1, m2);
  // Masking twice gives the same bytes, so the rest is one more block ending on the
  // last pixel.
  if (i < count && count >= 32) {
    MaskBlock(row + 3 * (count - 32), m0, m1, m2);
  } else {
    ColourMaskRowReference(row + 3 * i, count - i, keepBlue, keepGreen, keepRed);
  }
}

#endif

using MapRowFn = void (*)(const uint8_t*, uint8_t*, int32_t);
using MaskRowFn = void (*)(uint8_t*, int32_t, bool, bool, bool);

// The one place the forms are chosen.
struct ColourKernels {
  MapRowFn gray = GrayRowReference;
  MapRowFn sepia = SepiaRowReference;
  MapRowFn negative = NegativeRowReference;
  MapRowFn green = GreenRowReference;
  MapRowFn blue = BlueRowReference;
  MaskRowFn mask = ColourMaskRowReference;
};

const ColourKernels& Kernels() {
  static const ColourKernels kernels{
      PickForm<MapRowFn>(GrayRowReference, LUMIFLIC_FORM(GrayRowAvx2)),
      PickForm<MapRowFn>(SepiaRowReference, LUMIFLIC_FORM(SepiaRowAvx2)),
      PickForm<MapRowFn>(NegativeRowReference, LUMIFLIC_FORM(NegativeRowAvx2)),
      PickForm<MapRowFn>(GreenRowReference, LUMIFLIC_FORM(GreenRowAvx2)),
      PickForm<MapRowFn>(BlueRowReference, LUMIFLIC_FORM(BlueRowAvx2)),
      PickForm<MaskRowFn>(ColourMaskRowReference, LUMIFLIC_FORM(ColourMaskRowAvx2))};
  return kernels;
}

}  // namespace

ColourRowsAvx2 ColourAvx2Forms() {
  ColourRowsAvx2 forms;
#if defined(__x86_64__)
  if (CpuHasAvx2()) {
    forms = {GrayRowAvx2,  SepiaRowAvx2, NegativeRowAvx2,
             GreenRowAvx2, BlueRowAvx2,  ColourMaskRowAvx2};
  }
#endif
  return forms;
}

void GrayRow(const uint8_t* src, uint8_t* dst, int32_t count) {
  Kernels().gray(src, dst, count);
}
void SepiaRow(const uint8_t* src, uint8_t* dst, int32_t count) {
  Kernels().sepia(src, dst, count);
}
void NegativeRow(const uint8_t* src, uint8_t* dst, int32_t count) {
  Kernels().negative(src, dst, count);
}
void GreenRow(const uint8_t* src, uint8_t* dst, int32_t count) {
  Kernels().green(src, dst, count);
}
void BlueRow(const uint8_t* src, uint8_t* dst, int32_t count) {
  Kernels().blue(src, dst, count);
}
void ColourMaskRow(uint8_t* row, int32_t count, bool keepBlue, bool keepGreen, bool keepRed) {
  Kernels().mask(row, count, keepBlue, keepGreen, keepRed);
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
  // Both steps pixel by pixel in one pass: the same picture as gray then tone.
  MapRegion(store, SepiaRow);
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
