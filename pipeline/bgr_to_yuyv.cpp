#include "pipeline/bgr_to_yuyv.h"

#include <cstddef>

#include "pipeline/cpu_features.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace lumiflic {

namespace {

// 25 + 129 + 66 = 220 over 256: white gives (56100 + 4224) >> 8 = 235.
constexpr int kLumaBias = (16 << 8) + 128;
// The chroma sums lie in -28560..28560; 128 << 8 makes them positive.
constexpr int kChromaBias = (128 << 8) + 128;

inline int Mean(int a, int b) {
  return (a + b + 1) >> 1;
}

inline uint8_t Luma(const uint8_t* p) {
  return static_cast<uint8_t>((25 * p[0] + 129 * p[1] + 66 * p[2] + kLumaBias) >> 8);
}

void RowPlain(const uint8_t* s, uint8_t* d, size_t pixels) {
  for (size_t k = 0; k + 2 <= pixels; k += 2, s += 6, d += 4) {
    const YuyvPair p = BgrPairToYuyv(s);
    d[0] = p.y0, d[1] = p.u, d[2] = p.y1, d[3] = p.v;
  }
}

using RowFn = void (*)(const uint8_t* s, uint8_t* d, size_t pixels);

// Picture row y is source buffer row height - 1 - y and destination row y.
void ConvertFrame(RowFn row, const uint8_t* src, uint8_t* dst, uint16_t width, uint16_t height) {
  const size_t pixels = width & ~1u;
  if (pixels == 0) return;
  for (size_t y = 0; y < height; ++y) {
    row(src + (height - 1 - y) * size_t{width} * 3, dst + y * pixels * 2, pixels);
  }
}

#if defined(__x86_64__)

// A round takes 16 pixels as four lanes of four, each from an unaligned 256-bit
// load whose low lane starts 4 bytes before its group (so the high lane starts at
// the next group) and a second load 3 bytes on: their byte average holds each
// pair's mean where the pair's first pixel was (pavgb rounds as Mean does).
// Luma slots are B, G, R, G, so that G's coefficient 129 (too large for a signed
// byte) splits into 67 + 62; chroma slots are mB, mG, mR, 0 once for U, once for V.
// pmaddubsw never saturates: its pairs reach at most 255 * (66 + 62) = 32640 and
// 255 * 112. The 16-bit horizontal add wraps, but Y's sum (at most 56100) and the
// biased sums are below 2^16, so the logical shift reads them exactly.
#define LUMIFLIC_LUMA(o)                                                                         \
  (o), (o) + 1, (o) + 2, (o) + 1, (o) + 3, (o) + 4, (o) + 5, (o) + 4, (o) + 6, (o) + 7, (o) + 8, \
      (o) + 7, (o) + 9, (o) + 10, (o) + 11, (o) + 10
#define LUMIFLIC_CHROMA(o)                                                                      \
  (o), (o) + 1, (o) + 2, -1, (o), (o) + 1, (o) + 2, -1, (o) + 6, (o) + 7, (o) + 8, -1, (o) + 6, \
      (o) + 7, (o) + 8, -1

// Per lane [Y0 Y1 Y2 Y3 U0 V0 U1 V1] of the group starting 4 bytes into the low lane
// of l and at the start of its high lane, as 16-bit values before the bias; next is
// l three bytes on (only the bytes the chroma slots take need be right).
__attribute__((target("avx2"))) inline __m256i GroupSums(__m256i l, __m256i next) {
  const __m256i luma = _mm256_setr_epi8(LUMIFLIC_LUMA(4), LUMIFLIC_LUMA(0));
  const __m256i chroma = _mm256_setr_epi8(LUMIFLIC_CHROMA(4), LUMIFLIC_CHROMA(0));
  const __m256i lumaK = _mm256_set1_epi32(25 | 67 << 8 | 66 << 16 | 62 << 24);
  const __m256i chromaK =
      _mm256_setr_epi8(112, -74, -38, 0, -18, -94, 112, 0, 112, -74, -38, 0, -18, -94, 112, 0, 112,
                       -74, -38, 0, -18, -94, 112, 0, 112, -74, -38, 0, -18, -94, 112, 0);
  const __m256i y = _mm256_maddubs_epi16(_mm256_shuffle_epi8(l, luma), lumaK);
  const __m256i uv =
      _mm256_maddubs_epi16(_mm256_shuffle_epi8(_mm256_avg_epu8(l, next), chroma), chromaK);
  return _mm256_hadd_epi16(y, uv);
}

__attribute__((target("avx2"))) inline __m256i Load(const uint8_t* s) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
}

// At a row's ends a group's load leaves the row by one 32-bit word (the first or
// the last, which the group does not use): that word is masked off, and the bytes
// three on come from a shift within each lane.
__attribute__((target("avx2"))) inline __m256i EdgeGroupSums(const uint8_t* s, int skippedWord) {
  const __m256i mask =
      _mm256_cmpeq_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32(skippedWord));
  const __m256i l = _mm256_maskload_epi32(reinterpret_cast<const int*>(s),
                                          _mm256_xor_si256(mask, _mm256_set1_epi32(-1)));
  return GroupSums(l, _mm256_bsrli_epi128(l, 3));
}

// 16 pixels: two groups of two lanes, starting 4 bytes back. With kHead the round
// starts the row, with kTail it ends it.
template <bool kHead, bool kTail>
__attribute__((target("avx2"))) inline void Round(const uint8_t* s, uint8_t* d) {
  const __m256i bias = _mm256_setr_epi16(
      kLumaBias, kLumaBias, kLumaBias, kLumaBias, static_cast<int16_t>(kChromaBias),
      static_cast<int16_t>(kChromaBias), static_cast<int16_t>(kChromaBias),
      static_cast<int16_t>(kChromaBias), kLumaBias, kLumaBias, kLumaBias, kLumaBias,
      static_cast<int16_t>(kChromaBias), static_cast<int16_t>(kChromaBias),
      static_cast<int16_t>(kChromaBias), static_cast<int16_t>(kChromaBias));
  // Y0 Y1 Y2 Y3 U0 V0 U1 V1 into Y0 U0 Y1 V0 Y2 U1 Y3 V1, each half of each lane.
  const __m256i order = _mm256_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15, 0, 4,
                                         1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15);
  __m256i lo = kHead ? EdgeGroupSums(s - 4, 0) : GroupSums(Load(s - 4), Load(s - 1));
  __m256i hi = kTail ? EdgeGroupSums(s + 20, 7) : GroupSums(Load(s + 20), Load(s + 23));
  lo = _mm256_srli_epi16(_mm256_add_epi16(lo, bias), 8);
  hi = _mm256_srli_epi16(_mm256_add_epi16(hi, bias), 8);
  // Lanes hold pixels 0-3 | 4-7 and 8-11 | 12-15: the pack gives 0-3, 8-11 | 4-7,
  // 12-15, the permute puts them in order.
  const __m256i packed = _mm256_shuffle_epi8(_mm256_packus_epi16(lo, hi), order);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), _mm256_permute4x64_epi64(packed, 0xD8));
}

// Rounds of 16 pixels; the last one ends at the row's end and may overlap the one
// before it (it writes the same bytes again). An inner round reads from 4 bytes
// before it to 55 bytes on.
__attribute__((target("avx2"))) void RowAvx2(const uint8_t* s, uint8_t* d, size_t pixels) {
  if (pixels < 16) {
    RowPlain(s, d, pixels);
    return;
  }
  if (pixels < 18) {
    Round<true, true>(s, d);
    return;
  }
  Round<true, false>(s, d);
  size_t k = 16;
  for (; k + 20 <= pixels; k += 16) Round<false, false>(s + 3 * k, d + 2 * k);
  // 18 pixels left: one more round, which must not load past the row either.
  if (k + 16 < pixels) Round<false, true>(s + 3 * k, d + 2 * k);
  Round<false, true>(s + 3 * (pixels - 16), d + 2 * (pixels - 16));
}

#undef LUMIFLIC_LUMA
#undef LUMIFLIC_CHROMA
#endif

}  // namespace

YuyvPair BgrPairToYuyv(const uint8_t* p) {
  const int b = Mean(p[0], p[3]), g = Mean(p[1], p[4]), r = Mean(p[2], p[5]);
  return YuyvPair{Luma(p), static_cast<uint8_t>((112 * b - 74 * g - 38 * r + kChromaBias) >> 8),
                  Luma(p + 3),
                  static_cast<uint8_t>((-18 * b - 94 * g + 112 * r + kChromaBias) >> 8)};
}

void ConvertBgrToYuyvPlain(const uint8_t* src, uint8_t* dst, uint16_t width, uint16_t height) {
  ConvertFrame(RowPlain, src, dst, width, height);
}

void ConvertBgrToYuyvAvx2(const uint8_t* src, uint8_t* dst, uint16_t width, uint16_t height) {
#if defined(__x86_64__)
  ConvertFrame(RowAvx2, src, dst, width, height);
#else
  ConvertFrame(RowPlain, src, dst, width, height);
#endif
}

void ConvertBgrToYuyv(const uint8_t* src, uint8_t* dst, uint16_t width, uint16_t height) {
  static const auto form = CpuHasAvx2() ? ConvertBgrToYuyvAvx2 : ConvertBgrToYuyvPlain;
  form(src, dst, width, height);
}

}  // namespace lumiflic
