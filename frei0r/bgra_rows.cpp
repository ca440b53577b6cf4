/*
 * Converts pixel rows between four-byte B,G,R,A and packed three-byte B,G,R, and applies colour,
 * mask, blend and rotation effects straight to B,G,R,A rows, leaving alpha at its own pixel. Each
 * operation has a plain reference loop that defines the result, and on x86-64 an AVX2 form that
 * has to give the same bytes. The public row functions choose between the two on their first call,
 * keep the choice in a function-local static and call through the pointer. The conversion, blend,
 * mask and rotation forms take whole blocks and pass the remaining pixels to their reference,
 * while the colour blocks have no tail and are run through AnyWidth.
 */
#include "frei0r/bgra_rows.h"

#include <cstring>

#include "effects/colour.h"
#include "effects/trail.h"
#include "pipeline/simd.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace lumiflic::frei0r {

// The result is the AND of all alpha bytes, so it is 255 exactly when each pixel is opaque, and
// also for an empty row. Any other value only means "not all opaque"; it is not the lowest alpha,
// since 240 and 15 give 0.
uint8_t BgraToBgrRowReference(const uint8_t* bgra, uint8_t* bgr, size_t count) {
  uint8_t alpha = 255;
  for (size_t i = 0; i < count; ++i) {
    bgr[3 * i] = bgra[4 * i];
    bgr[3 * i + 1] = bgra[4 * i + 1];
    bgr[3 * i + 2] = bgra[4 * i + 2];
    alpha &= bgra[4 * i + 3];
  }
  return alpha;
}

// Fills two B,G,R rows from a single read of the source; the returned AND of the alphas has the
// same meaning as with one destination.
uint8_t BgraToTwoBgrRowsReference(const uint8_t* bgra, uint8_t* bgr, uint8_t* copy, size_t count) {
  uint8_t alpha = 255;
  for (size_t i = 0; i < count; ++i) {
    for (int c = 0; c < 3; ++c) {
      bgr[3 * i + c] = bgra[4 * i + c];
      copy[3 * i + c] = bgra[4 * i + c];
    }
    alpha &= bgra[4 * i + 3];
  }
  return alpha;
}

// Only byte 3 of each alphaFrom pixel is used. alphaFrom may be bgra itself, because both forms
// read a pixel's alpha before they write that pixel.
void BgrToBgraRowReference(const uint8_t* bgr, const uint8_t* alphaFrom, uint8_t* bgra,
                           size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const uint8_t alpha = alphaFrom[4 * i + 3];
    bgra[4 * i] = bgr[3 * i];
    bgra[4 * i + 1] = bgr[3 * i + 1];
    bgra[4 * i + 2] = bgr[3 * i + 2];
    bgra[4 * i + 3] = alpha;
  }
}

void BgrToOpaqueBgraRowReference(const uint8_t* bgr, uint8_t* bgra, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    bgra[4 * i] = bgr[3 * i];
    bgra[4 * i + 1] = bgr[3 * i + 1];
    bgra[4 * i + 2] = bgr[3 * i + 2];
    bgra[4 * i + 3] = 255;
  }
}

namespace {

#if defined(__x86_64__)
// Both kernels move 8 pixels a step: 32 bytes of B,G,R,A against 24 of B,G,R. The
// B,G,R side is read or written as a whole 32-byte word, so a step runs only while
// 11 pixels (33 bytes) are left in the row; the reference does the rest. Writing,
// the word's last 8 bytes land on the next step's pixels, which that step rewrites.
constexpr size_t kStep = 8;
// With 10 pixels left a 32-byte word would pass the end, as they hold only 30 bytes. After the
// last step 3 to 10 pixels remain, at least 9 bytes, so the reference also covers the 8 surplus
// bytes that step wrote. For 20 pixels the steps start at 0 and 8, and the reference does 16 to
// 19.
constexpr size_t kWordPixels = 11;

// `copy` null: one destination.
LUMIFLIC_AVX2 inline uint8_t BgraToBgrAvx2(const uint8_t* bgra, uint8_t* bgr, uint8_t* copy,
                                           size_t count) {
  // In each lane, the 12 colour bytes of its 4 pixels to the front; then the two
  // lanes' 12 bytes (dwords 0-2 and 4-6) side by side.
  const __m256i pack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0,
                                        1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  // Dword 7 is zero after the byte shuffle, so taking it twice fills the 8 surplus bytes at the
  // top with zeros.
  const __m256i join = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7);
  // All ones is the neutral start for AND: a row too short for one step leaves the alpha result to
  // the reference alone.
  __m256i all = _mm256_set1_epi8(-1);
  size_t i = 0;
  for (; i + kWordPixels <= count; i += kStep) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bgra + 4 * i));
    // Whole words are ANDed, colour bytes included, because that costs one instruction; only the
    // alpha bytes are looked at after the loop.
    all = _mm256_and_si256(all, v);
    const __m256i packed = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(v, pack), join);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(bgr + 3 * i), packed);
    if (copy != nullptr) _mm256_storeu_si256(reinterpret_cast<__m256i*>(copy + 3 * i), packed);
  }
  // The AND of the alpha bytes (3, 7, ... of every 4) of all words so far.
  alignas(32) uint8_t bytes[32];
  _mm256_store_si256(reinterpret_cast<__m256i*>(bytes), all);
  uint8_t alpha = 255;
  for (int b = 3; b < 32; b += 4) alpha &= bytes[b];
  // The tail's own AND has to be merged in, or a translucent pixel among the last few would go
  // unnoticed.
  return alpha & (copy != nullptr ? BgraToTwoBgrRowsReference(bgra + 4 * i, bgr + 3 * i,
                                                              copy + 3 * i, count - i)
                                  : BgraToBgrRowReference(bgra + 4 * i, bgr + 3 * i, count - i));
}

LUMIFLIC_AVX2 uint8_t BgraToBgrRowAvx2(const uint8_t* bgra, uint8_t* bgr, size_t count) {
  return BgraToBgrAvx2(bgra, bgr, nullptr, count);
}

LUMIFLIC_AVX2 uint8_t BgraToTwoBgrRowsAvx2(const uint8_t* bgra, uint8_t* bgr, uint8_t* copy,
                                           size_t count) {
  return BgraToBgrAvx2(bgra, bgr, copy, count);
}

// The flag is a template argument, so the alpha source is settled at compile time. With opaque
// set, alphaFrom is null and is never read.
template <bool opaque>
LUMIFLIC_AVX2 inline void BgrToBgraAvx2(const uint8_t* bgr, const uint8_t* alphaFrom, uint8_t* bgra,
                                        size_t count) {
  // Pixels 0-3 (bytes 0-11) into the low lane and 4-7 (bytes 12-23) into the high
  // one, then each pixel's 3 bytes spread to 4 with a zero where alpha goes.
  const __m256i split = _mm256_setr_epi32(0, 1, 2, 3, 3, 4, 5, 6);
  // The byte shuffle cannot cross the 128-bit lanes, which is why split first brings dword 3 into
  // both: pixel 4 starts at byte 12 and must be in the high lane. An index of -1 writes zero,
  // which lets alpha be ORed in later.
  const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0,
                                          1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  // Alpha is byte 3 of a pixel, hence the top byte of a little-endian dword. The same constant
  // serves as the mask and, for opaque output, as the alpha 255 itself.
  const __m256i alphaMask = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  size_t i = 0;
  // The limit comes from the B,G,R load, which reads 8 bytes more than the step uses. The store is
  // exactly 8 pixels of 4 bytes.
  for (; i + kWordPixels <= count; i += kStep) {
    const __m256i colour = _mm256_shuffle_epi8(
        _mm256_permutevar8x32_epi32(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bgr + 3 * i)), split),
        spread);
    const __m256i alpha =
        opaque ? alphaMask
               : _mm256_and_si256(
                     _mm256_loadu_si256(reinterpret_cast<const __m256i*>(alphaFrom + 4 * i)),
                     alphaMask);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(bgra + 4 * i), _mm256_or_si256(colour, alpha));
  }
  if (opaque) {
    BgrToOpaqueBgraRowReference(bgr + 3 * i, bgra + 4 * i, count - i);
  } else {
    BgrToBgraRowReference(bgr + 3 * i, alphaFrom + 4 * i, bgra + 4 * i, count - i);
  }
}

LUMIFLIC_AVX2 void BgrToBgraRowAvx2(const uint8_t* bgr, const uint8_t* alphaFrom, uint8_t* bgra,
                                    size_t count) {
  BgrToBgraAvx2<false>(bgr, alphaFrom, bgra, count);
}

LUMIFLIC_AVX2 void BgrToOpaqueBgraRowAvx2(const uint8_t* bgr, uint8_t* bgra, size_t count) {
  BgrToBgraAvx2<true>(bgr, nullptr, bgra, count);
}
#endif

using ToBgrFn = uint8_t (*)(const uint8_t*, uint8_t*, size_t);
using ToTwoBgrFn = uint8_t (*)(const uint8_t*, uint8_t*, uint8_t*, size_t);
using ToBgraFn = void (*)(const uint8_t*, const uint8_t*, uint8_t*, size_t);
using ToOpaqueFn = void (*)(const uint8_t*, uint8_t*, size_t);

// The one place the forms are chosen.
struct RowKernels {
  // The initial values are the plain forms, so a table built without a choice still works on any
  // processor.
  ToBgrFn toBgr = BgraToBgrRowReference;
  ToTwoBgrFn toTwoBgr = BgraToTwoBgrRowsReference;
  ToBgraFn toBgra = BgrToBgraRowReference;
  ToOpaqueFn toOpaque = BgrToOpaqueBgraRowReference;
};

// The static is initialised once, on the first call, and C++ makes that initialisation
// thread-safe. The entries are matched to the fields by position, so their order has to follow the
// struct.
const RowKernels& Kernels() {
  static const RowKernels kernels{
      PickForm<ToBgrFn>(BgraToBgrRowReference, LUMIFLIC_FORM(BgraToBgrRowAvx2)),
      PickForm<ToTwoBgrFn>(BgraToTwoBgrRowsReference, LUMIFLIC_FORM(BgraToTwoBgrRowsAvx2)),
      PickForm<ToBgraFn>(BgrToBgraRowReference, LUMIFLIC_FORM(BgrToBgraRowAvx2)),
      PickForm<ToOpaqueFn>(BgrToOpaqueBgraRowReference, LUMIFLIC_FORM(BgrToOpaqueBgraRowAvx2))};
  return kernels;
}

}  // namespace

uint8_t BgraToBgrRow(const uint8_t* bgra, uint8_t* bgr, size_t count) {
  return Kernels().toBgr(bgra, bgr, count);
}

uint8_t BgraToTwoBgrRows(const uint8_t* bgra, uint8_t* bgr, uint8_t* copy, size_t count) {
  return Kernels().toTwoBgr(bgra, bgr, copy, count);
}

void BgrToOpaqueBgraRow(const uint8_t* bgr, uint8_t* bgra, size_t count) {
  Kernels().toOpaque(bgr, bgra, count);
}

void BgrToBgraRow(const uint8_t* bgr, const uint8_t* alphaFrom, uint8_t* bgra, size_t count) {
  Kernels().toBgra(bgr, alphaFrom, bgra, count);
}

// The B,G,R rules step 3 bytes a pixel, so each is called for a single pixel while this loop keeps
// the 4-byte stride. An effect that is none of the four named ones falls through to gray.
void BgraColourRowReference(BgraColour effect, const uint8_t* src, uint8_t* dst, size_t count) {
  void (*rule)(const uint8_t*, uint8_t*, int32_t) =
      effect == BgraColour::kNegative ? NegativeRowReference
      : effect == BgraColour::kGreen  ? GreenRowReference
      : effect == BgraColour::kBlue   ? BlueRowReference
      : effect == BgraColour::kSepia  ? SepiaRowReference
                                      : GrayRowReference;
  for (size_t i = 0; i < count; ++i) {
    // Alpha is saved before the rule writes, so it survives even when dst is src.
    const uint8_t alpha = src[4 * i + 3];
    rule(src + 4 * i, dst + 4 * i, 1);
    dst[4 * i + 3] = alpha;
  }
}

void BgraMaskRowReference(const uint8_t* src, uint8_t* dst, size_t count, bool keepBlue,
                          bool keepGreen, bool keepRed) {
  for (size_t i = 0; i < count; ++i) {
    const uint8_t alpha = src[4 * i + 3];
    // The mask kernel works in place on its row, so the colours have to be in dst before it runs.
    std::memcpy(dst + 4 * i, src + 4 * i, 3);
    ColourMaskRowReference(dst + 4 * i, 1, keepBlue, keepGreen, keepRed);
    dst[4 * i + 3] = alpha;
  }
}

void BgraBlendHalfRowReference(const uint8_t* bgra, const uint8_t* bgr, uint8_t* dst,
                               size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const uint8_t alpha = bgra[4 * i + 3];
    // The half blend counts bytes, not pixels: 3 covers B, G and R and leaves alpha out. It rounds
    // down, so 255 and 100 give 177.
    BlendHalfRowReference(bgra + 4 * i, bgr + 3 * i, dst + 4 * i, 3);
    dst[4 * i + 3] = alpha;
  }
}

// Colours move left by shift pixels and wrap round, while alpha stays put. With count 5 and shift
// 2 the colours come from pixels 2, 3, 4, 0, 1. dst must not overlap src, since the wrapped pixels
// are read after the start of dst has been written. An empty row never reaches the modulo.
void BgraRotateRowLeftReference(const uint8_t* src, uint8_t* dst, size_t count, size_t shift) {
  for (size_t x = 0; x < count; ++x) {
    const size_t from = (x + shift) % count;
    for (int c = 0; c < 3; ++c) dst[4 * x + c] = src[4 * from + c];
    dst[4 * x + 3] = src[4 * x + 3];
  }
}

namespace {

// B,G,R from `colour`, alpha from `alpha`, `count` pixels.
void BgraJoinReference(const uint8_t* colour, const uint8_t* alpha, uint8_t* dst, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    for (int c = 0; c < 3; ++c) dst[4 * i + c] = colour[4 * i + c];
    dst[4 * i + 3] = alpha[4 * i + 3];
  }
}

void BgraRotatePlain(const uint8_t* src, uint8_t* dst, size_t count, size_t shift) {
  BgraRotateRowLeftReference(src, dst, count, shift);
}

#if defined(__x86_64__)

LUMIFLIC_AVX2 void BgraJoinAvx2(const uint8_t* colour, const uint8_t* alpha, uint8_t* dst,
                                size_t count) {
  const __m256i keep = _mm256_set1_epi32(0x00FFFFFF);
  size_t i = 0;
  // Both inputs and the output have 4 bytes a pixel, so 8 pixels fill a word exactly and no margin
  // is needed as with B,G,R rows.
  for (; i + 8 <= count; i += 8) {
    const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(colour + 4 * i));
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(alpha + 4 * i));
    // The blend goes by the top bit of each mask byte: set in bytes 0 to 2, which takes the
    // colour, and clear in byte 3, which takes the alpha.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 4 * i), _mm256_blendv_epi8(a, c, keep));
  }
  BgraJoinReference(colour + 4 * i, alpha + 4 * i, dst + 4 * i, count - i);
}

// The two runs of the rotation, each joined with the row's own alpha.
LUMIFLIC_AVX2 void BgraRotateAvx2(const uint8_t* src, uint8_t* dst, size_t count, size_t shift) {
  // With count 10 and shift 3, this call writes pixels 0 to 6 with the colours of 3 to 9, and the
  // next writes 7 to 9 with the colours of 0 to 2. shift must not exceed count, because count -
  // shift is unsigned.
  BgraJoinAvx2(src + 4 * shift, src, dst, count - shift);
  BgraJoinAvx2(src, src + 4 * (count - shift), dst + 4 * (count - shift), shift);
}
#endif

}  // namespace

void BgraRotateRowLeft(const uint8_t* src, uint8_t* dst, size_t count, size_t shift) {
  using RotateFn = void (*)(const uint8_t*, uint8_t*, size_t, size_t);
  static const RotateFn form = PickForm<RotateFn>(BgraRotatePlain, LUMIFLIC_FORM(BgraRotateAvx2));
  form(src, dst, count, shift);
}

namespace {

#if defined(__x86_64__)

// Eight pixels a step, the B,G,R side read as a 32-byte word as in BgrToBgraAvx2.
LUMIFLIC_AVX2 void BgraBlendHalfRowAvx2(const uint8_t* bgra, const uint8_t* bgr, uint8_t* dst,
                                        size_t count) {
  const __m256i split = _mm256_setr_epi32(0, 1, 2, 3, 3, 4, 5, 6);
  const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0,
                                          1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  const __m256i colour = _mm256_set1_epi32(0x00FFFFFF);
  // The shift below works on 16-bit lanes, so the low bit of each upper byte drops into the top
  // bit of the byte beneath; this mask removes it. For 7 and 4 the common bits are 4 and half of
  // the differing 3 is 1, giving 5.
  const __m256i low7 = _mm256_set1_epi8(0x7F);
  size_t i = 0;
  for (; i + kWordPixels <= count; i += kStep) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bgra + 4 * i));
    const __m256i b = _mm256_shuffle_epi8(
        _mm256_permutevar8x32_epi32(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bgr + 3 * i)), split),
        spread);
    // (a + b) / 2 without carrying out of the byte: the common bits and half the rest.
    const __m256i half =
        _mm256_add_epi8(_mm256_and_si256(a, b),
                        _mm256_and_si256(_mm256_srli_epi16(_mm256_xor_si256(a, b), 1), low7));
    // The expanded B,G,R word has zero where alpha goes, so the average there is meaningless and
    // the blend puts the picture's alpha back.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 4 * i),
                        _mm256_blendv_epi8(a, half, colour));
  }
  BgraBlendHalfRowReference(bgra + 4 * i, bgr + 3 * i, dst + 4 * i, count - i);
}

// The gray level of each of eight B,G,R,A pixels in the low 16 bits of its 32-bit
// lane: 11 B + 59 G and 30 R as byte pairs, their sum (at most 25500), then the
// same division by 100 as the B,G,R kernels.
LUMIFLIC_AVX2 inline __m256i GrayLanes(__m256i v) {
  // Alpha gets weight 0. The larger pair sum is 70 * 255 = 17850, which fits the signed 16-bit
  // result of maddubs without saturating.
  const __m256i weights = _mm256_set1_epi32(30 << 16 | 59 << 8 | 11);
  const __m256i sum = _mm256_madd_epi16(_mm256_maddubs_epi16(v, weights), _mm256_set1_epi16(1));
  // Multiplying by 5243 and shifting right by 16 + 3 bits is an exact division by 100 over this
  // range. B 100, G 150, R 200 sum to 15950; the high half of the product is 1276, and 1276 >> 3
  // is 159.
  return _mm256_srli_epi16(_mm256_mulhi_epu16(sum, _mm256_set1_epi32(5243)), 3);
}

LUMIFLIC_AVX2 inline __m256i AlphaOf(__m256i v) {
  return _mm256_and_si256(v, _mm256_set1_epi32(static_cast<int>(0xFF000000u)));
}

// level * factor / 255 as in the B,G,R sepia: (level * k) >> 16 with k = 37266,
// 51401 and 61681 for blue, green and red.
LUMIFLIC_AVX2 void BgraSepiaBlocksAvx2(const uint8_t* src, uint8_t* dst, int32_t count) {
  // Blue's factor sits in the low half of each lane and green's in the high half, so one
  // multiplication does both. A level of 159 becomes blue 90, green 124 and red 149.
  const __m256i blueGreen = _mm256_set1_epi32(static_cast<int>(51401u << 16 | 37266u));
  const __m256i red = _mm256_set1_epi32(61681);
  // Each step reads and writes a full 32 bytes with no tail, so the buffers must have room for
  // count rounded up to a multiple of 8. The gray and shuffle blocks below rely on the same.
  for (int32_t i = 0; i < count; i += 8) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 4 * i));
    const __m256i g = GrayLanes(v);
    // Blue in bits 0-15, green in 16-31, each below 256.
    const __m256i bg = _mm256_mulhi_epu16(_mm256_or_si256(g, _mm256_slli_epi32(g, 16)), blueGreen);
    // Shifting right by 8 brings green down to bits 8-15 beside blue; the mask then drops the copy
    // of green still in bits 16-23, where red goes.
    const __m256i low =
        _mm256_and_si256(_mm256_or_si256(bg, _mm256_srli_epi32(bg, 8)), _mm256_set1_epi32(0xFFFF));
    const __m256i r = _mm256_slli_epi32(_mm256_mulhi_epu16(g, red), 16);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 4 * i),
                        _mm256_or_si256(_mm256_or_si256(low, r), AlphaOf(v)));
  }
}

LUMIFLIC_AVX2 void BgraGrayBlocksAvx2(const uint8_t* src, uint8_t* dst, int32_t count) {
  for (int32_t i = 0; i < count; i += 8) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 4 * i));
    const __m256i g = GrayLanes(v);
    // The level is below 256, so the three shifted copies fall into separate bytes and the alpha
    // byte stays zero for the OR.
    const __m256i spread =
        _mm256_or_si256(_mm256_or_si256(g, _mm256_slli_epi32(g, 8)), _mm256_slli_epi32(g, 16));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 4 * i),
                        _mm256_or_si256(spread, AlphaOf(v)));
  }
}

LUMIFLIC_AVX2 void BgraMaskRowAvx2(const uint8_t* src, uint8_t* dst, size_t count, bool keepBlue,
                                   bool keepGreen, bool keepRed) {
  // Alpha's bits are always set, so no combination of flags can clear it. Keeping blue alone gives
  // 0xFF0000FF, which zeroes green and red.
  const uint32_t keep =
      0xFF000000u | (keepRed ? 0xFF0000u : 0) | (keepGreen ? 0xFF00u : 0) | (keepBlue ? 0xFFu : 0);
  const __m256i mask = _mm256_set1_epi32(static_cast<int>(keep));
  size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 4 * i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 4 * i), _mm256_and_si256(v, mask));
  }
  BgraMaskRowReference(src + 4 * i, dst + 4 * i, count - i, keepBlue, keepGreen, keepRed);
}

// Eight pixels a step: one shuffle within each pixel and one exclusive or.
template <BgraColour kEffect>
LUMIFLIC_AVX2 void BgraColourBlocksAvx2(const uint8_t* src, uint8_t* dst, int32_t count) {
  // Green swaps G and R, blue swaps B and R, and negative leaves the order as it is. Index 3 of
  // each pixel maps to itself in all three, so alpha does not move.
  const __m256i order =
      kEffect == BgraColour::kGreen
          ? _mm256_setr_epi8(0, 2, 1, 3, 4, 6, 5, 7, 8, 10, 9, 11, 12, 14, 13, 15, 0, 2, 1, 3, 4, 6,
                             5, 7, 8, 10, 9, 11, 12, 14, 13, 15)
      : kEffect == BgraColour::kBlue
          ? _mm256_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15, 2, 1, 0, 3, 6, 5,
                             4, 7, 10, 9, 8, 11, 14, 13, 12, 15)
          : _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5,
                             6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  // 255 - x equals x with all 8 bits flipped, so the exclusive or makes the negative. For the
  // other effects it is zero and changes nothing.
  const __m256i flip = _mm256_set1_epi32(kEffect == BgraColour::kNegative ? 0x00FFFFFF : 0);
  for (int32_t i = 0; i < count; i += 8) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 4 * i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 4 * i),
                        _mm256_xor_si256(_mm256_shuffle_epi8(v, order), flip));
  }
}

template <BgraColour kEffect>
void BgraColourRowAvx2(const uint8_t* src, uint8_t* dst, size_t count) {
  // The block kernel is fixed at compile time for each effect. The count is narrowed to int32_t,
  // so it has to fit there.
  constexpr auto blocks = kEffect == BgraColour::kSepia  ? BgraSepiaBlocksAvx2
                          : kEffect == BgraColour::kGray ? BgraGrayBlocksAvx2
                                                         : BgraColourBlocksAvx2<kEffect>;
  AnyWidth<8, 4, 4>(blocks, dst, static_cast<int32_t>(count), src);
}

#endif

// Binding the effect as a template argument gives the reference the same signature as the AVX2
// form, so both fit in one table.
template <BgraColour kEffect>
void BgraColourRowPlain(const uint8_t* src, uint8_t* dst, size_t count) {
  BgraColourRowReference(kEffect, src, dst, count);
}

using ColourRowFn = void (*)(const uint8_t*, uint8_t*, size_t);

template <BgraColour kEffect>
ColourRowFn PickColourRow() {
  return PickForm<ColourRowFn>(BgraColourRowPlain<kEffect>,
                               LUMIFLIC_FORM(BgraColourRowAvx2<kEffect>));
}

}  // namespace

void BgraColourRow(BgraColour effect, const uint8_t* src, uint8_t* dst, size_t count) {
  // The table is indexed by the enumerator's value, so the enumerators must run from 0 in exactly
  // this order, and a new effect needs its entry at the matching place. effect must be one of the
  // five, as the index is not checked.
  static const ColourRowFn forms[] = {
      PickColourRow<BgraColour::kNegative>(), PickColourRow<BgraColour::kGreen>(),
      PickColourRow<BgraColour::kBlue>(), PickColourRow<BgraColour::kSepia>(),
      PickColourRow<BgraColour::kGray>()};
  forms[static_cast<int>(effect)](src, dst, count);
}

void BgraBlendHalfRow(const uint8_t* bgra, const uint8_t* bgr, uint8_t* dst, size_t count) {
  using BlendRowFn = void (*)(const uint8_t*, const uint8_t*, uint8_t*, size_t);
  // This choice is separate from the RowKernels table: the effect rows each keep a static of their
  // own, set when that function is first called.
  static const BlendRowFn form =
      PickForm<BlendRowFn>(BgraBlendHalfRowReference, LUMIFLIC_FORM(BgraBlendHalfRowAvx2));
  form(bgra, bgr, dst, count);
}

void BgraMaskRow(const uint8_t* src, uint8_t* dst, size_t count, bool keepBlue, bool keepGreen,
                 bool keepRed) {
  using MaskRowFn = void (*)(const uint8_t*, uint8_t*, size_t, bool, bool, bool);
  static const MaskRowFn form =
      PickForm<MaskRowFn>(BgraMaskRowReference, LUMIFLIC_FORM(BgraMaskRowAvx2));
  form(src, dst, count, keepBlue, keepGreen, keepRed);
}

}  // namespace lumiflic::frei0r
