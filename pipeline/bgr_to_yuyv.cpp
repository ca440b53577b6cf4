#include "pipeline/bgr_to_yuyv.h"

#include <cstddef>

#include "pipeline/simd.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace lumiflic {

namespace {

// 25 + 129 + 66 = 220 over 256: white gives (56100 + 4224) >> 8 = 235.
constexpr int kLumaBias = (16 << 8) + 128;
// The chroma sums lie in -28560..28560; 128 << 8 makes them positive.
constexpr int kChromaBias = (128 << 8) + 128;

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
  const size_t rowBytes = size_t{width} * 3;
  for (size_t y = 0; y < height; ++y) {
    const uint8_t* s = src + (height - 1 - y) * rowBytes;
    // Rows are read from the end of the picture back: ask for the next one early.
    if (y + 1 < height) {
      for (size_t i = 0; i < rowBytes; i += 64) __builtin_prefetch(s - rowBytes + i);
    }
    row(s, dst + y * pixels * 2, pixels);
  }
}

#if defined(__x86_64__)

// A round takes 16 pixels as four lanes of four, from unaligned 256-bit loads whose
// low lane starts 4 bytes before its group (so that the high lane starts at the
// next group). Three byte shuffles a lane give pmaddubsw the byte pairs of
// [Y0 Y1 Y2 Y3 U0 V0 U1 V1], three pairs a value, and two vertical adds the sums:
// G's coefficient 129 (too large for a signed byte) splits into 67 + 62 over the
// first two. No pmaddubsw saturates: its pairs reach at most 255 * (66 + 62) = 32640
// and 510 * 56. The 16-bit adds wrap, but Y's sum (at most 56100) and the biased
// sums are below 2^16, so the high byte of each is the result.
#define LUMIFLIC_FIRST(o)                                                                          \
  (o), (o) + 1, (o) + 3, (o) + 4, (o) + 6, (o) + 7, (o) + 9, (o) + 10, (o), (o) + 3, (o), (o) + 3, \
      (o) + 6, (o) + 9, (o) + 6, (o) + 9
#define LUMIFLIC_SECOND(o)                                                                    \
  (o) + 2, (o) + 1, (o) + 5, (o) + 4, (o) + 8, (o) + 7, (o) + 11, (o) + 10, (o) + 1, (o) + 4, \
      (o) + 1, (o) + 4, (o) + 7, (o) + 10, (o) + 7, (o) + 10
#define LUMIFLIC_THIRD(o)                                                                         \
  -1, -1, -1, -1, -1, -1, -1, -1, (o) + 2, (o) + 5, (o) + 2, (o) + 5, (o) + 8, (o) + 11, (o) + 8, \
      (o) + 11
#define LUMIFLIC_LANE_K(y0, y1, u, v) y0, y1, y0, y1, y0, y1, y0, y1, u, u, v, v, u, u, v, v
#define LUMIFLIC_K(y0, y1, u, v) LUMIFLIC_LANE_K(y0, y1, u, v), LUMIFLIC_LANE_K(y0, y1, u, v)

// Per lane [Y0 Y1 Y2 Y3 U0 V0 U1 V1] + bias of the group starting 4 bytes into the
// low lane of l and at the start of its high lane.
__attribute__((target("avx2"))) inline __m256i GroupSums(__m256i l) {
  const __m256i first = _mm256_setr_epi8(LUMIFLIC_FIRST(4), LUMIFLIC_FIRST(0));
  const __m256i second = _mm256_setr_epi8(LUMIFLIC_SECOND(4), LUMIFLIC_SECOND(0));
  const __m256i third = _mm256_setr_epi8(LUMIFLIC_THIRD(4), LUMIFLIC_THIRD(0));
  const __m256i firstK = _mm256_setr_epi8(LUMIFLIC_K(25, 67, 56, -9));
  const __m256i secondK = _mm256_setr_epi8(LUMIFLIC_K(66, 62, -37, -47));
  const __m256i thirdK = _mm256_setr_epi8(LUMIFLIC_K(0, 0, -19, 56));
  const __m256i bias = _mm256_setr_epi16(
      kLumaBias, kLumaBias, kLumaBias, kLumaBias, static_cast<int16_t>(kChromaBias),
      static_cast<int16_t>(kChromaBias), static_cast<int16_t>(kChromaBias),
      static_cast<int16_t>(kChromaBias), kLumaBias, kLumaBias, kLumaBias, kLumaBias,
      static_cast<int16_t>(kChromaBias), static_cast<int16_t>(kChromaBias),
      static_cast<int16_t>(kChromaBias), static_cast<int16_t>(kChromaBias));
  const __m256i a = _mm256_maddubs_epi16(_mm256_shuffle_epi8(l, first), firstK);
  const __m256i b = _mm256_maddubs_epi16(_mm256_shuffle_epi8(l, second), secondK);
  const __m256i c = _mm256_maddubs_epi16(_mm256_shuffle_epi8(l, third), thirdK);
  return _mm256_add_epi16(_mm256_add_epi16(a, b), _mm256_add_epi16(c, bias));
}

// At a row's ends a group's load leaves the row by one 32-bit word that the group
// does not use (the first or the last): that word is masked off.
__attribute__((target("avx2"))) inline __m256i Load(const uint8_t* s, int skippedWord) {
  if (skippedWord < 0) return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
  const __m256i skip =
      _mm256_cmpeq_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32(skippedWord));
  return _mm256_maskload_epi32(reinterpret_cast<const int*>(s),
                               _mm256_xor_si256(skip, _mm256_set1_epi32(-1)));
}

// 16 pixels: two groups of two lanes, read from 4 bytes before them to 52 bytes on.
// With kHead the round starts the row, with kTail it ends it.
template <bool kHead, bool kTail>
__attribute__((target("avx2"))) inline void Round(const uint8_t* s, uint8_t* d) {
  // The high bytes in the order Y0 U0 Y1 V0 Y2 U1 Y3 V1, the first group's into the
  // low half of each lane, the second's into the high half.
  const __m256i firstHalf =
      _mm256_setr_epi8(1, 9, 3, 11, 5, 13, 7, 15, -1, -1, -1, -1, -1, -1, -1, -1, 1, 9, 3, 11, 5,
                       13, 7, 15, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m256i secondHalf =
      _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, 1, 9, 3, 11, 5, 13, 7, 15, -1, -1, -1, -1,
                       -1, -1, -1, -1, 1, 9, 3, 11, 5, 13, 7, 15);
  const __m256i lo = GroupSums(Load(s - 4, kHead ? 0 : -1));
  const __m256i hi = GroupSums(Load(s + 20, kTail ? 7 : -1));
  // Lanes hold pixels 0-3 | 4-7 and 8-11 | 12-15: the halves give 0-3, 8-11 | 4-7,
  // 12-15, the permute puts them in order.
  const __m256i out =
      _mm256_or_si256(_mm256_shuffle_epi8(lo, firstHalf), _mm256_shuffle_epi8(hi, secondHalf));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), _mm256_permute4x64_epi64(out, 0xD8));
}

// Rounds of 16 pixels; the last one ends at the row's end and may overlap the one
// before it (it writes the same bytes again).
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
  for (; k + 18 <= pixels; k += 16) Round<false, false>(s + 3 * k, d + 2 * k);
  Round<false, true>(s + 3 * (pixels - 16), d + 2 * (pixels - 16));
}

// The AVX-512 form: 16 pixels (48 bytes, one masked load) give 32 output words,
// each the sum of three pmaddubsw terms whose byte pairs one byte permute (VBMI)
// gathers: Y from (B, G) * (25, 67) and (G, R) * (62, 66), U and V from the pair's
// two B, two G and two R. Words wrap as in the AVX2 form; a last permute takes the
// high bytes of 64 words.
struct Yuyv512Tables {
  alignas(64) uint8_t pick[3][64];  // per term: the byte pair of each word
  alignas(64) int8_t weight[3][64];
  alignas(64) uint16_t bias[32];
  alignas(64) uint8_t high[64];  // the high byte of word i of two registers
  constexpr Yuyv512Tables() : pick{}, weight{}, bias{}, high{} {
    for (int w = 0; w < 32; ++w) {
      const int pair = w / 4, role = w % 4;  // Y0 U Y1 V
      const int p = 2 * pair + (role == 2 ? 1 : 0);
      for (int t = 0; t < 3; ++t) {
        int first = 0, second = 0, k = 0, l = 0;
        if (role == 0 || role == 2) {
          if (t == 0) first = 3 * p, second = 3 * p + 1, k = 25, l = 67;
          if (t == 1) first = 3 * p + 1, second = 3 * p + 2, k = 62, l = 66;
        } else {
          first = 6 * pair + t, second = 6 * pair + 3 + t;
          const int u[3] = {56, -37, -19}, v[3] = {-9, -47, 56};
          k = l = role == 1 ? u[t] : v[t];
        }
        pick[t][2 * w] = static_cast<uint8_t>(first);
        pick[t][2 * w + 1] = static_cast<uint8_t>(second);
        weight[t][2 * w] = static_cast<int8_t>(k);
        weight[t][2 * w + 1] = static_cast<int8_t>(l);
      }
      bias[w] = static_cast<uint16_t>(role == 0 || role == 2 ? kLumaBias : kChromaBias);
    }
    for (int i = 0; i < 64; ++i)
      high[i] = static_cast<uint8_t>(i < 32 ? 2 * i + 1 : 64 + 2 * i - 63);
  }
};
constexpr Yuyv512Tables kYuyv512;

// The 32 words of 16 pixels starting at s (48 bytes; nothing past them is read).
LUMIFLIC_AVX512 inline __m512i Words16(const uint8_t* s) {
  const __m512i v = _mm512_maskz_loadu_epi8((uint64_t{1} << 48) - 1, s);
  __m512i sum = _mm512_load_si512(kYuyv512.bias);
#pragma GCC unroll 3
  for (int t = 0; t < 3; ++t) {
    const __m512i pairs = _mm512_permutexvar_epi8(_mm512_load_si512(kYuyv512.pick[t]), v);
    sum = _mm512_add_epi16(sum, _mm512_maddubs_epi16(pairs, _mm512_load_si512(kYuyv512.weight[t])));
  }
  return sum;
}

// Whole blocks of 32 pixels.
LUMIFLIC_AVX512 void BlocksAvx512(const uint8_t* s, uint8_t* d, int32_t pixels) {
  const __m512i high = _mm512_load_si512(kYuyv512.high);
  for (int32_t k = 0; k < pixels; k += 32, s += 96, d += 64) {
    _mm512_storeu_si512(d, _mm512_permutex2var_epi8(Words16(s), high, Words16(s + 48)));
  }
}

void RowAvx512(const uint8_t* s, uint8_t* d, size_t pixels) {
  AnyWidth<32, 2, 3>(BlocksAvx512, d, static_cast<int32_t>(pixels), s);
}

#undef LUMIFLIC_FIRST
#undef LUMIFLIC_SECOND
#undef LUMIFLIC_THIRD
#undef LUMIFLIC_LANE_K
#undef LUMIFLIC_K

#endif

}  // namespace

YuyvPair BgrPairToYuyv(const uint8_t* p) {
  const int b = p[0] + p[3], g = p[1] + p[4], r = p[2] + p[5];
  return YuyvPair{Luma(p), static_cast<uint8_t>((56 * b - 37 * g - 19 * r + kChromaBias) >> 8),
                  Luma(p + 3), static_cast<uint8_t>((-9 * b - 47 * g + 56 * r + kChromaBias) >> 8)};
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

void ConvertBgrToYuyvAvx512(const uint8_t* src, uint8_t* dst, uint16_t width, uint16_t height) {
#if defined(__x86_64__)
  ConvertFrame(RowAvx512, src, dst, width, height);
#else
  ConvertFrame(RowPlain, src, dst, width, height);
#endif
}

void ConvertBgrToYuyv(const uint8_t* src, uint8_t* dst, uint16_t width, uint16_t height) {
  static const auto form =
      PickForm(ConvertBgrToYuyvPlain, ConvertBgrToYuyvAvx2, ConvertBgrToYuyvAvx512);
  form(src, dst, width, height);
}

}  // namespace lumiflic
