/*
 * Copies one source into up to three targets through a form chosen once per process. The AVX2 form
 * decides whether streaming applies, copies a plain head until the streamed targets are aligned,
 * then takes from a table the block loop compiled for that split of cached and streamed targets.
 * The bytes left after the last whole block go by memcpy.
 */
#include "pipeline/picture_copy.h"

#include <algorithm>
#include <cstring>

#include "pipeline/simd.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace lumiflic {

void CopyToTargetsPlain(const uint8_t* src, const PictureTargets& targets, size_t n) {
  for (int i = 0; i < targets.count; ++i) std::memcpy(targets.at[i], src, n);
}

#if defined(__x86_64__)

namespace {

template <bool kStream>
__attribute__((target("avx2"))) inline void Store4(uint8_t* p, __m256i a, __m256i b, __m256i c,
                                                   __m256i d) {
  __m256i* out = reinterpret_cast<__m256i*>(p);
  if constexpr (kStream) {
    _mm256_stream_si256(out, a);
    _mm256_stream_si256(out + 1, b);
    _mm256_stream_si256(out + 2, c);
    _mm256_stream_si256(out + 3, d);
  } else {
    _mm256_storeu_si256(out, a);
    _mm256_storeu_si256(out + 1, b);
    _mm256_storeu_si256(out + 2, c);
    _mm256_storeu_si256(out + 3, d);
  }
}

// kCached targets by ordinary stores, then kStreamed by streaming ones (aligned).
template <int kCached, int kStreamed>
__attribute__((target("avx2"))) void CopyBlocks(const uint8_t* src, uint8_t* const* at, size_t n) {
  size_t i = 0;
  for (; i + 128 <= n; i += 128) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i + 32));
    const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i + 64));
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i + 96));
    for (int k = 0; k < kCached; ++k) Store4<false>(at[k] + i, a, b, c, d);
    for (int k = kCached; k < kCached + kStreamed; ++k) Store4<true>(at[k] + i, a, b, c, d);
  }
  // Streaming stores are weakly ordered, so without the fence a later store could become visible
  // to another thread before the picture does.
  if (kStreamed > 0) _mm_sfence();
  // For n = 300 the loop stops at i = 256 and 44 bytes remain for each target.
  for (int k = 0; k < kCached + kStreamed; ++k) std::memcpy(at[k] + i, src + i, n - i);
}

using CopyBlocksFn = void (*)(const uint8_t*, uint8_t* const*, size_t);

// [cached][streamed]
constexpr CopyBlocksFn kCopyBlocks[4][4] = {
    {nullptr, CopyBlocks<0, 1>, CopyBlocks<0, 2>, CopyBlocks<0, 3>},
    {CopyBlocks<1, 0>, CopyBlocks<1, 1>, CopyBlocks<1, 2>, nullptr},
    {CopyBlocks<2, 0>, CopyBlocks<2, 1>, nullptr, nullptr},
    {CopyBlocks<3, 0>, nullptr, nullptr, nullptr},
};

}  // namespace

void CopyToTargetsAvx2(const uint8_t* src, const PictureTargets& targets, size_t n) {
  if (targets.count == 0) return;
  int streamed = n < kStreamedCopyMin ? 0 : targets.streamed;
  // Streaming stores need the streamed targets on one 32-byte phase; the head up
  // to it is copied plainly.
  const uintptr_t phase =
      streamed == 0 ? 0 : reinterpret_cast<uintptr_t>(targets.at[targets.count - 1]) % 32;
  for (int k = targets.count - streamed; k < targets.count; ++k) {
    // One head cannot align targets on different phases, and a streaming store to an unaligned
    // address faults, so a single mismatch turns streaming off for all.
    if (reinterpret_cast<uintptr_t>(targets.at[k]) % 32 != phase) streamed = 0;
  }
  // Phase 20 gives a head of 12 bytes; the outer % 32 turns phase 0 into 0, not 32.
  const size_t head = streamed == 0 ? 0 : std::min(n, size_t{(32 - phase) % 32});
  CopyToTargetsPlain(src, targets, head);
  const PictureTargets rest = targets.Shifted(head);
  // The two indexes add up to count, 1 to 3 here; the nullptr entries belong to other sums.
  kCopyBlocks[targets.count - streamed][streamed](src + head, rest.at, n - head);
}

#else

void CopyToTargetsAvx2(const uint8_t* src, const PictureTargets& targets, size_t n) {
  CopyToTargetsPlain(src, targets, n);
}

#endif

void CopyToTargets(const uint8_t* src, const PictureTargets& targets, size_t n) {
  static const auto form = PickForm(CopyToTargetsPlain, CopyToTargetsAvx2);
  form(src, targets, n);
}

}  // namespace lumiflic
