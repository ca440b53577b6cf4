#include "frei0r/bgra_rows.h"

#include "effects/colour.h"
#include "pipeline/simd.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace lumiflic::frei0r {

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
constexpr size_t kWordPixels = 11;

LUMIFLIC_AVX2 uint8_t BgraToBgrRowAvx2(const uint8_t* bgra, uint8_t* bgr, size_t count) {
  // In each lane, the 12 colour bytes of its 4 pixels to the front; then the two
  // lanes' 12 bytes (dwords 0-2 and 4-6) side by side.
  const __m256i pack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0,
                                        1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  const __m256i join = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7);
  __m256i all = _mm256_set1_epi8(-1);
  size_t i = 0;
  for (; i + kWordPixels <= count; i += kStep) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bgra + 4 * i));
    all = _mm256_and_si256(all, v);
    const __m256i packed = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(v, pack), join);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(bgr + 3 * i), packed);
  }
  // The AND of the alpha bytes (3, 7, ... of every 4) of all words so far.
  alignas(32) uint8_t bytes[32];
  _mm256_store_si256(reinterpret_cast<__m256i*>(bytes), all);
  uint8_t alpha = 255;
  for (int b = 3; b < 32; b += 4) alpha &= bytes[b];
  return alpha & BgraToBgrRowReference(bgra + 4 * i, bgr + 3 * i, count - i);
}

template <bool opaque>
LUMIFLIC_AVX2 inline void BgrToBgraAvx2(const uint8_t* bgr, const uint8_t* alphaFrom, uint8_t* bgra,
                                        size_t count) {
  // Pixels 0-3 (bytes 0-11) into the low lane and 4-7 (bytes 12-23) into the high
  // one, then each pixel's 3 bytes spread to 4 with a zero where alpha goes.
  const __m256i split = _mm256_setr_epi32(0, 1, 2, 3, 3, 4, 5, 6);
  const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0,
                                          1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  const __m256i alphaMask = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  size_t i = 0;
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
using ToBgraFn = void (*)(const uint8_t*, const uint8_t*, uint8_t*, size_t);
using ToOpaqueFn = void (*)(const uint8_t*, uint8_t*, size_t);

// The one place the forms are chosen.
struct RowKernels {
  ToBgrFn toBgr = BgraToBgrRowReference;
  ToBgraFn toBgra = BgrToBgraRowReference;
  ToOpaqueFn toOpaque = BgrToOpaqueBgraRowReference;
};

const RowKernels& Kernels() {
  static const RowKernels kernels{
      PickForm<ToBgrFn>(BgraToBgrRowReference, LUMIFLIC_FORM(BgraToBgrRowAvx2)),
      PickForm<ToBgraFn>(BgrToBgraRowReference, LUMIFLIC_FORM(BgrToBgraRowAvx2)),
      PickForm<ToOpaqueFn>(BgrToOpaqueBgraRowReference, LUMIFLIC_FORM(BgrToOpaqueBgraRowAvx2))};
  return kernels;
}

}  // namespace

uint8_t BgraToBgrRow(const uint8_t* bgra, uint8_t* bgr, size_t count) {
  return Kernels().toBgr(bgra, bgr, count);
}

void BgrToOpaqueBgraRow(const uint8_t* bgr, uint8_t* bgra, size_t count) {
  Kernels().toOpaque(bgr, bgra, count);
}

void BgrToBgraRow(const uint8_t* bgr, const uint8_t* alphaFrom, uint8_t* bgra, size_t count) {
  Kernels().toBgra(bgr, alphaFrom, bgra, count);
}

void BgraColourRowReference(BgraColour effect, const uint8_t* src, uint8_t* dst, size_t count) {
  void (*rule)(const uint8_t*, uint8_t*, int32_t) =
      effect == BgraColour::kNegative ? NegativeRowReference
      : effect == BgraColour::kGreen  ? GreenRowReference
                                      : BlueRowReference;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t alpha = src[4 * i + 3];
    rule(src + 4 * i, dst + 4 * i, 1);
    dst[4 * i + 3] = alpha;
  }
}

namespace {

#if defined(__x86_64__)

// Eight pixels a step: one shuffle within each pixel and one exclusive or.
template <BgraColour kEffect>
LUMIFLIC_AVX2 void BgraColourBlocksAvx2(const uint8_t* src, uint8_t* dst, int32_t count) {
  const __m256i order =
      kEffect == BgraColour::kGreen
          ? _mm256_setr_epi8(0, 2, 1, 3, 4, 6, 5, 7, 8, 10, 9, 11, 12, 14, 13, 15, 0, 2, 1, 3, 4, 6,
                             5, 7, 8, 10, 9, 11, 12, 14, 13, 15)
      : kEffect == BgraColour::kBlue
          ? _mm256_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15, 2, 1, 0, 3, 6, 5,
                             4, 7, 10, 9, 8, 11, 14, 13, 12, 15)
          : _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5,
                             6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const __m256i flip = _mm256_set1_epi32(kEffect == BgraColour::kNegative ? 0x00FFFFFF : 0);
  for (int32_t i = 0; i < count; i += 8) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 4 * i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 4 * i),
                        _mm256_xor_si256(_mm256_shuffle_epi8(v, order), flip));
  }
}

template <BgraColour kEffect>
void BgraColourRowAvx2(const uint8_t* src, uint8_t* dst, size_t count) {
  AnyWidth<8, 4, 4>(BgraColourBlocksAvx2<kEffect>, dst, static_cast<int32_t>(count), src);
}

#endif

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
  static const ColourRowFn forms[3] = {PickColourRow<BgraColour::kNegative>(),
                                       PickColourRow<BgraColour::kGreen>(),
                                       PickColourRow<BgraColour::kBlue>()};
  forms[static_cast<int>(effect)](src, dst, count);
}

}  // namespace lumiflic::frei0r
