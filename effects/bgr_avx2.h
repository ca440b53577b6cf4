#pragma once

// AVX2 building blocks of the effects' row kernels. A block is 32 B,G,R pixels (96
// bytes) held as three planes of 32 bytes, pixels 0..15 in the low lane and 16..31
// in the high lane, so that every shuffle stays inside its lane. Only for code
// compiled with LUMIFLIC_AVX2 and run where CpuHasAvx2() holds.

#if defined(__x86_64__)

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "pipeline/simd.h"

namespace lumiflic::avx2 {

struct BgrMasks {
  // split[c][p]: the bytes of plane p (B, G, R) found in 16-byte chunk c of a lane.
  alignas(32) uint8_t split[3][3][32];
  // join[c][p]: the bytes of 16-byte chunk c of a lane taken from plane p.
  alignas(32) uint8_t join[3][3][32];
  // gray[c]: chunk c of a lane from one plane copied into all three channels.
  alignas(32) uint8_t gray[3][32];

  constexpr BgrMasks() : split{}, join{}, gray{} {
    for (int c = 0; c < 3; ++c) {
      for (int i = 0; i < 32; ++i) {
        const int lanePos = i % 16;
        for (int p = 0; p < 3; ++p) {
          const int from = 3 * lanePos + p;  // byte of pixel lanePos, plane p
          split[c][p][i] = from / 16 == c ? static_cast<uint8_t>(from % 16) : 0x80;
          const int to = 16 * c + lanePos;  // output byte of this chunk
          join[c][p][i] = to % 3 == p ? static_cast<uint8_t>(to / 3) : 0x80;
        }
        gray[c][i] = static_cast<uint8_t>((16 * c + lanePos) / 3);
      }
    }
  }
};
inline constexpr BgrMasks kBgrMasks;

LUMIFLIC_AVX2 inline __m256i Mask(const uint8_t* m) {
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(m));
}

// The 96 bytes of a block as chunks c = 0, 1, 2 of both lanes: chunk c holds bytes
// 16c.. and 48 + 16c.. of the block. Three whole loads and a lane exchange.
struct Chunks {
  __m256i c[3];
};

LUMIFLIC_AVX2 inline Chunks LoadChunks(const uint8_t* block) {
  const __m256i* p = reinterpret_cast<const __m256i*>(block);
  const __m256i a = _mm256_loadu_si256(p), b = _mm256_loadu_si256(p + 1),
                c = _mm256_loadu_si256(p + 2);
  return Chunks{{_mm256_blend_epi32(a, b, 0xF0), _mm256_permute2x128_si256(a, c, 0x21),
                 _mm256_blend_epi32(b, c, 0xF0)}};
}

LUMIFLIC_AVX2 inline void StoreChunks(uint8_t* block, const Chunks& v) {
  __m256i* p = reinterpret_cast<__m256i*>(block);
  _mm256_storeu_si256(p, _mm256_permute2x128_si256(v.c[0], v.c[1], 0x20));
  _mm256_storeu_si256(p + 1, _mm256_blend_epi32(v.c[2], v.c[0], 0xF0));
  _mm256_storeu_si256(p + 2, _mm256_permute2x128_si256(v.c[1], v.c[2], 0x31));
}

struct Planes {
  __m256i b, g, r;
};

// Plane p of a block from its chunks.
LUMIFLIC_AVX2 inline __m256i SplitPlane(const Chunks& v, int p) {
  return _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(v.c[0], Mask(kBgrMasks.split[0][p])),
                                         _mm256_shuffle_epi8(v.c[1], Mask(kBgrMasks.split[1][p]))),
                         _mm256_shuffle_epi8(v.c[2], Mask(kBgrMasks.split[2][p])));
}

LUMIFLIC_AVX2 inline Planes LoadPlanes(const uint8_t* block) {
  const Chunks v = LoadChunks(block);
  return Planes{SplitPlane(v, 0), SplitPlane(v, 1), SplitPlane(v, 2)};
}

LUMIFLIC_AVX2 inline void StorePlanes(uint8_t* block, const Planes& p) {
  Chunks v;
#pragma GCC unroll 8
  for (int c = 0; c < 3; ++c) {
    v.c[c] = _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(p.b, Mask(kBgrMasks.join[c][0])),
                                             _mm256_shuffle_epi8(p.g, Mask(kBgrMasks.join[c][1]))),
                             _mm256_shuffle_epi8(p.r, Mask(kBgrMasks.join[c][2])));
  }
  StoreChunks(block, v);
}

// One value a pixel into B, G and R of all 32 pixels.
LUMIFLIC_AVX2 inline void StoreGray(uint8_t* block, __m256i level) {
  Chunks v;
#pragma GCC unroll 8
  for (int c = 0; c < 3; ++c) v.c[c] = _mm256_shuffle_epi8(level, Mask(kBgrMasks.gray[c]));
  StoreChunks(block, v);
}

LUMIFLIC_AVX2 inline __m256i Load32(const uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
LUMIFLIC_AVX2 inline void Store32(uint8_t* p, __m256i v) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

// The 32 bytes as 16-bit values: lo gets bytes 0..7 and 16..23, hi 8..15 and 24..31,
// which Narrow puts back in order.
LUMIFLIC_AVX2 inline __m256i WidenLo(__m256i v) {
  return _mm256_unpacklo_epi8(v, _mm256_setzero_si256());
}
LUMIFLIC_AVX2 inline __m256i WidenHi(__m256i v) {
  return _mm256_unpackhi_epi8(v, _mm256_setzero_si256());
}
LUMIFLIC_AVX2 inline __m256i Widen(__m256i v, int half) {
  return half == 0 ? WidenLo(v) : WidenHi(v);
}
// Saturates to 0..255.
LUMIFLIC_AVX2 inline __m256i Narrow(__m256i lo, __m256i hi) {
  return _mm256_packus_epi16(lo, hi);
}

// Exact quotients of unsigned 16-bit lanes by constants, for the ranges the tests
// prove: x / 100 for x <= 25500, x / 25 for x <= 6375, x / 255 for every x.
LUMIFLIC_AVX2 inline __m256i Div100(__m256i x) {
  return _mm256_srli_epi16(_mm256_mulhi_epu16(x, _mm256_set1_epi16(5243)), 3);
}
LUMIFLIC_AVX2 inline __m256i Div25(__m256i x) {
  return _mm256_srli_epi16(_mm256_mulhi_epu16(x, _mm256_set1_epi16(5243)), 1);
}
LUMIFLIC_AVX2 inline __m256i Div255(__m256i x) {
  return _mm256_srli_epi16(_mm256_mulhi_epu16(x, _mm256_set1_epi16(static_cast<int16_t>(0x8081))),
                           7);
}

// Asks for the bytes a few blocks ahead of a block at p (96 bytes, two cache lines
// of the next ones each step), which the hardware alone fetches too late at frame
// sizes beyond the caches.
inline void Prefetch(const uint8_t* p) {
  _mm_prefetch(reinterpret_cast<const char*>(p + 768), _MM_HINT_T0);
  _mm_prefetch(reinterpret_cast<const char*>(p + 832), _MM_HINT_T0);
}

// Whether [a, a + an) and [b, b + bn) share no byte.
inline bool Disjoint(const void* a, size_t an, const void* b, size_t bn) {
  const auto x = reinterpret_cast<uintptr_t>(a), y = reinterpret_cast<uintptr_t>(b);
  return x + an <= y || y + bn <= x;
}

using BlockFn = void (*)(const uint8_t* src, uint8_t* dst);
using PlainRowFn = void (*)(const uint8_t* src, uint8_t* dst, int32_t count);

// A row of `count` pixels through kBlock, 32 pixels at a time. The rest is one more
// block that ends on the last pixel, when the source is not written by it (pixels
// done twice then come out the same); otherwise it goes through the plain form.
template <BlockFn kBlock>
LUMIFLIC_AVX2 inline void MapBlocks(const uint8_t* src, uint8_t* dst, int32_t count,
                                    PlainRowFn plain) {
  int32_t i = 0;
  for (; i + 32 <= count; i += 32) {
    Prefetch(src + 3 * i);
    kBlock(src + 3 * i, dst + 3 * i);
  }
  if (i == count) return;
  const size_t bytes = 3 * static_cast<size_t>(count);
  if (count >= 32 && Disjoint(src, bytes, dst, bytes)) {
    kBlock(src + 3 * (count - 32), dst + 3 * (count - 32));
  } else {
    plain(src + 3 * i, dst + 3 * i, count - i);
  }
}

}  // namespace lumiflic::avx2

#endif
