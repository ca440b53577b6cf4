#include "effects/trail.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "effects/bgr_avx2.h"
#include "pipeline/simd.h"

namespace lumiflic {

// out = (a + b) / 2 for `count` bytes; the sum is at most 510, so it rounds down.
void BlendHalfRowReference(const uint8_t* a, const uint8_t* b, uint8_t* out, size_t count) {
  for (size_t i = 0; i < count; ++i) out[i] = static_cast<uint8_t>((a[i] + b[i]) / 2);
}

void BlendAfterimageRowReference(const uint8_t* current, const uint8_t* h0, const uint8_t* h1,
                                 const uint8_t* h2, const uint8_t* h3, uint8_t* out, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    // At most 25 * 255 = 6375; the weights add up to 25, so equal inputs stay as they are.
    const unsigned sum = 9u * current[i] + 7u * h0[i] + 5u * h1[i] + 3u * h2[i] + h3[i];
    out[i] = static_cast<uint8_t>(sum / 25);
  }
}

namespace {

#if defined(__x86_64__)

// floor((a + b) / 2) of 32 bytes without widening: the shared bits plus half the
// differing ones.
LUMIFLIC_AVX2 inline void HalfBlock(const uint8_t* a, const uint8_t* b, uint8_t* out) {
  const __m256i x = avx2::Load32(a), y = avx2::Load32(b);
  const __m256i half =
      _mm256_and_si256(_mm256_srli_epi16(_mm256_xor_si256(x, y), 1), _mm256_set1_epi8(0x7F));
  avx2::Store32(out, _mm256_add_epi8(_mm256_and_si256(x, y), half));
}

LUMIFLIC_AVX2 void BlendHalfRowAvx2(const uint8_t* a, const uint8_t* b, uint8_t* out,
                                    size_t count) {
  size_t i = 0;
  for (; i + 32 <= count; i += 32) {
    if (i % 64 == 0) {
      _mm_prefetch(reinterpret_cast<const char*>(a + i + 512), _MM_HINT_T0);
      _mm_prefetch(reinterpret_cast<const char*>(b + i + 512), _MM_HINT_T0);
    }
    HalfBlock(a + i, b + i, out + i);
  }
  if (i == count) return;
  // The rest as one more block ending on the last byte, unless `out` is an input.
  if (count >= 32 && avx2::Disjoint(out, count, a, count) && avx2::Disjoint(out, count, b, count)) {
    HalfBlock(a + count - 32, b + count - 32, out + count - 32);
  } else {
    BlendHalfRowReference(a + i, b + i, out + i, count - i);
  }
}

// The weighted sum of 32 bytes in 16-bit lanes (at most 6375), then the exact
// quotient by 25.
LUMIFLIC_AVX2 inline void AfterimageBlock(const uint8_t* current, const uint8_t* h0,
                                          const uint8_t* h1, const uint8_t* h2, const uint8_t* h3,
                                          uint8_t* out) {
  using namespace avx2;
  const __m256i w9 = _mm256_set1_epi16(9), w7 = _mm256_set1_epi16(7), w5 = _mm256_set1_epi16(5),
                w3 = _mm256_set1_epi16(3);
  const __m256i c = Load32(current), a = Load32(h0), b = Load32(h1), d = Load32(h2), e = Load32(h3);
  __m256i q[2];
#pragma GCC unroll 8
  for (int half = 0; half < 2; ++half) {
    __m256i sum = _mm256_mullo_epi16(Widen(c, half), w9);
    sum = _mm256_add_epi16(sum, _mm256_mullo_epi16(Widen(a, half), w7));
    sum = _mm256_add_epi16(sum, _mm256_mullo_epi16(Widen(b, half), w5));
    sum = _mm256_add_epi16(sum, _mm256_mullo_epi16(Widen(d, half), w3));
    sum = _mm256_add_epi16(sum, Widen(e, half));
    q[half] = Div25(sum);
  }
  Store32(out, Narrow(q[0], q[1]));
}

LUMIFLIC_AVX2 void BlendAfterimageRowAvx2(const uint8_t* current, const uint8_t* h0,
                                          const uint8_t* h1, const uint8_t* h2, const uint8_t* h3,
                                          uint8_t* out, size_t count) {
  size_t i = 0;
  for (; i + 32 <= count; i += 32) {
    // Five pictures stream in at once; each is asked for ahead every other step.
    if (i % 64 == 0) {
      for (const uint8_t* in : {current, h0, h1, h2, h3}) {
        _mm_prefetch(reinterpret_cast<const char*>(in + i + 512), _MM_HINT_T0);
      }
    }
    AfterimageBlock(current + i, h0 + i, h1 + i, h2 + i, h3 + i, out + i);
  }
  if (i == count) return;
  bool apart = count >= 32;
  for (const uint8_t* in : {current, h0, h1, h2, h3}) {
    apart = apart && avx2::Disjoint(out, count, in, count);
  }
  // The rest as one more block ending on the last byte, unless `out` is an input.
  if (apart) {
    const size_t last = count - 32;
    AfterimageBlock(current + last, h0 + last, h1 + last, h2 + last, h3 + last, out + last);
  } else {
    BlendAfterimageRowReference(current + i, h0 + i, h1 + i, h2 + i, h3 + i, out + i, count - i);
  }
}

#endif

using HalfRowFn = void (*)(const uint8_t*, const uint8_t*, uint8_t*, size_t);
using AfterimageRowFn = void (*)(const uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*,
                                 const uint8_t*, uint8_t*, size_t);

// The one place the forms are chosen.
struct TrailKernels {
  HalfRowFn half = BlendHalfRowReference;
  AfterimageRowFn afterimage = BlendAfterimageRowReference;
};

const TrailKernels& Kernels() {
  static const TrailKernels kernels{
      PickForm<HalfRowFn>(BlendHalfRowReference, LUMIFLIC_FORM(BlendHalfRowAvx2)),
      PickForm<AfterimageRowFn>(BlendAfterimageRowReference,
                                LUMIFLIC_FORM(BlendAfterimageRowAvx2))};
  return kernels;
}

}  // namespace

TrailRowsAvx2 TrailAvx2Forms() {
  TrailRowsAvx2 forms;
#if defined(__x86_64__)
  if (CpuHasAvx2()) forms = {BlendHalfRowAvx2, BlendAfterimageRowAvx2};
#endif
  return forms;
}

void BlendHalfRow(const uint8_t* a, const uint8_t* b, uint8_t* out, size_t count) {
  Kernels().half(a, b, out, count);
}

void BlendAfterimageRow(const uint8_t* current, const uint8_t* h0, const uint8_t* h1,
                        const uint8_t* h2, const uint8_t* h3, uint8_t* out, size_t count) {
  Kernels().afterimage(current, h0, h1, h2, h3, out, count);
}

void ApplyInvisibleMan(FrameStore& store) {
  // While the counter is 0 the base of this run has not been registered yet.
  const Region& r = store.region;
  if (store.frameCounter == 0 || !store.configured() || r.empty()) return;
  const size_t first = static_cast<size_t>(r.left) * 3;
  const size_t bytes = static_cast<size_t>(r.right - r.left) * 3;
  for (int32_t y = r.top; y < r.bottom; ++y) {
    BlendHalfRow(store.Row(store.current, y) + first, store.Row(store.base, y) + first,
                 store.Row(store.output, y) + first, bytes);
  }
}

void ApplyAfterimage(FrameStore& store) {
  const int counter = store.frameCounter;
  if (counter == 0 || !store.configured()) return;

  const Region& r = store.region;
  if (counter >= kFrameCounterMax && !r.empty()) {
    const size_t first = static_cast<size_t>(r.left) * 3;
    const size_t bytes = static_cast<size_t>(r.right - r.left) * 3;
    for (int32_t y = r.top; y < r.bottom; ++y) {
      BlendAfterimageRow(
          store.Row(store.current, y) + first, store.Row(store.history[0], y) + first,
          store.Row(store.history[1], y) + first, store.Row(store.history[2], y) + first,
          store.Row(store.history[3], y) + first, store.Row(store.output, y) + first, bytes);
    }
  }

  // During the warm-up only the slots that the ticks since the reset have filled
  // move on. From the older end, so that nothing is overwritten before it has moved.
  // Moving a picture one slot older is the same as handing its buffer over, so only
  // the newest, which stays where it is, is copied; the oldest buffer is the one
  // given back to history[1] to receive that copy.
  const int newest = std::min(counter, kHistoryCount - 1);
  for (int k = newest; k >= 2; --k) std::swap(store.history[k], store.history[k - 1]);
  std::memcpy(store.history[1].data(), store.history[0].data(), store.PictureBytes());
}

}  // namespace lumiflic
