#include "pipeline/yuy2.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "pipeline/simd.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace lumiflic {

namespace {

uint8_t ClampTruncate(double v) {
  if (v < 0.0) return 0;
  if (v > 255.0) return 255;
  return static_cast<uint8_t>(v);  // truncates toward zero
}

// Integer form. B and R are Y plus floor(du * 1.772) / floor(dv * 1.402), clamped:
// Y is an integer, so the double sum truncates to exactly that for every input.
// G = Y + k(U, V) for one offset per chroma pair, except where the double
// evaluation's rounding crosses an integer: only U = 28, V = 228, Y = 94..165
// (G there is Y - 38, not Y - 37). The exhaustive test over all 2^24 triples
// proves this form equal to the reference.
struct Yuy2Tables {
  std::array<int16_t, 256> bOffset;
  std::array<int16_t, 256> rOffset;
  std::array<int16_t, 256 * 256> gOffset;  // [u * 256 + v]
  // Y + offset lies in -227..480 (B has the widest range); clamp through a table
  // indexed from -kClampBias.
  static constexpr int kClampBias = 256;
  std::array<uint8_t, 3 * 256> clamp;

  Yuy2Tables() {
    for (int c = 0; c < 256; ++c) {
      const double d = c - 128;
      bOffset[c] = static_cast<int16_t>(std::floor(d * 1.772));
      rOffset[c] = static_cast<int16_t>(std::floor(d * 1.402));
    }
    for (int u = 0; u < 256; ++u) {
      for (int v = 0; v < 256; ++v) {
        const double du = u - 128, dv = v - 128;
        const double k = -(du * 0.34414) - dv * 0.71414;
        // Evaluate where G is not clamped and outside the one band that rounds low.
        const int y = 192 - static_cast<int>(k);
        const double g = (y - du * 0.34414) - dv * 0.71414;
        gOffset[u * 256 + v] = static_cast<int16_t>(static_cast<int>(std::floor(g)) - y);
      }
    }
    for (int i = 0; i < static_cast<int>(clamp.size()); ++i) {
      const int v = i - kClampBias;
      clamp[i] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
    }
  }
};

const Yuy2Tables& Tables() {
  static const Yuy2Tables tables;
  return tables;
}

inline uint8_t Clamp(const Yuy2Tables& t, int v) {
  return t.clamp[v + Yuy2Tables::kClampBias];
}

inline int GreenOffset(const Yuy2Tables& t, int y, int u, int v) {
  const int k = t.gOffset[u * 256 + v];
  // The one chroma pair whose double evaluation rounds below the integer.
  if (u == 28 && v == 228 && y >= 94 && y <= 165) return k - 1;
  return k;
}

}  // namespace

Bgr Yuy2PixelReference(uint8_t y, uint8_t u, uint8_t v) {
  const int du = u - 128;
  const int dv = v - 128;
  const double b = du * 1.772 + y;
  const double g = (y - du * 0.34414) - dv * 0.71414;
  const double r = dv * 1.402 + y;
  return Bgr{ClampTruncate(b), ClampTruncate(g), ClampTruncate(r)};
}

Bgr Yuy2PixelFast(uint8_t y, uint8_t u, uint8_t v) {
  const Yuy2Tables& t = Tables();
  return Bgr{Clamp(t, y + t.bOffset[u]), Clamp(t, y + GreenOffset(t, y, u, v)),
             Clamp(t, y + t.rOffset[v])};
}

void ConvertYuy2ToBgrReference(const uint8_t* src, uint8_t* dst, uint16_t width, uint16_t height) {
  const size_t pairs = width / 2;
  for (size_t r = 0; r < height; ++r) {
    const size_t p = (r * width) / 2;
    const uint8_t* s = src + 4 * p;
    uint8_t* d = dst + (height - 1 - r) * size_t{width} * 3;
    for (size_t k = 0; k < pairs; ++k, s += 4, d += 6) {
      const Bgr left = Yuy2PixelReference(s[0], s[1], s[3]);
      const Bgr right = Yuy2PixelReference(s[2], s[1], s[3]);
      d[0] = left.b, d[1] = left.g, d[2] = left.r;
      d[3] = right.b, d[4] = right.g, d[5] = right.r;
    }
  }
}

namespace {

// `pairs` pairs of one row by the table form.
void Yuy2RowTable(const Yuy2Tables& t, const uint8_t* s, uint8_t* d, size_t pairs) {
  for (size_t k = 0; k < pairs; ++k, s += 4, d += 6) {
    const int y0 = s[0], u = s[1], y1 = s[2], v = s[3];
    const int bo = t.bOffset[u], ro = t.rOffset[v];
    d[0] = Clamp(t, y0 + bo);
    d[1] = Clamp(t, y0 + GreenOffset(t, y0, u, v));
    d[2] = Clamp(t, y0 + ro);
    d[3] = Clamp(t, y1 + bo);
    d[4] = Clamp(t, y1 + GreenOffset(t, y1, u, v));
    d[5] = Clamp(t, y1 + ro);
  }
}

using Yuy2RowFn = void (*)(const Yuy2Tables& t, const uint8_t* s, uint8_t* d, size_t pairs);

// Rows top-down into a bottom-up picture; row r starts at pair (r * width) / 2.
void ConvertFrame(Yuy2RowFn row, const uint8_t* src, uint8_t* dst, uint16_t width,
                  uint16_t height) {
  const Yuy2Tables& t = Tables();
  const size_t pairs = width / 2;
  if (pairs == 0) return;
  for (size_t r = 0; r < height; ++r) {
    const size_t p = (r * width) / 2;
    row(t, src + 4 * p, dst + (height - 1 - r) * size_t{width} * 3, pairs);
  }
}

#if defined(__x86_64__)

// Fixed-point forms, proved equal to the tables over all (Y, U, V) by the tests:
// floor(d * 1.772) = d + ((2d * 25297) >> 16) and floor(d * 1.402) = d + ((2d * 13173)
// >> 16) for every d in -128..127. The G offset floor(-(du * 0.34414) - dv * 0.71414)
// needs 20 fraction bits: the exact value comes within 2e-5 of an integer. With
// A = 360857 and B = 748830 (0.34414 and 0.71414 times 2^20) and the bias 16,
// (16 - du * A - dv * B) >> 20 is that floor for every chroma pair but (28, 228),
// which the row kernel leaves to the tables. |du * A + dv * B| < 2^28: no overflow.
constexpr int kBlueK = 25297, kRedK = 13173;
constexpr int kGreenA = 360857, kGreenB = 748830, kGreenBias = 16, kGreenShift = 20;

// 16 B, 16 G and 16 R bytes of each 128-bit lane into 48 bytes of B,G,R pixels.
// Plane p puts pixel j at byte 3j + p of the 48, i.e. at position (3j + p) % 16 of
// one of the three 16-byte chunks; each plane is first rotated so that every
// position holds its byte for whichever chunk it belongs to, and two blends per
// chunk then pick the plane by position. Three shuffles instead of nine keeps the
// kernel off its bottleneck, the two shuffle pipes.
struct InterleaveMasks {
  alignas(32) uint8_t rotate[3][32];  // per plane: the pixel whose byte lands at i
  alignas(32) uint8_t blend[2][32];   // positions i % 3 == 1 and i % 3 == 2
  constexpr InterleaveMasks() : rotate{}, blend{} {
    for (int plane = 0; plane < 3; ++plane) {
      for (int i = 0; i < 32; ++i) {
        for (int j = 0; j < 16; ++j) {
          if ((3 * j + plane) % 16 == i % 16) rotate[plane][i] = static_cast<uint8_t>(j);
        }
      }
    }
    for (int i = 0; i < 32; ++i) {
      blend[0][i] = (i % 16) % 3 == 1 ? 0xFF : 0;
      blend[1][i] = (i % 16) % 3 == 2 ? 0xFF : 0;
    }
  }
};
constexpr InterleaveMasks kInterleave;

__attribute__((target("avx2"))) inline __m256i LoadMask(const uint8_t* m) {
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(m));
}

// The 96 bytes of 32 pixels whose B, G, R bytes are b, g, r (pixels 0..15 in the
// low lanes, 16..31 in the high ones).
__attribute__((target("avx2"))) inline void Interleave(__m256i b, __m256i g, __m256i r,
                                                       __m256i& out0, __m256i& out1,
                                                       __m256i& out2) {
  const __m256i b0 = _mm256_shuffle_epi8(b, LoadMask(kInterleave.rotate[0]));
  const __m256i g0 = _mm256_shuffle_epi8(g, LoadMask(kInterleave.rotate[1]));
  const __m256i r0 = _mm256_shuffle_epi8(r, LoadMask(kInterleave.rotate[2]));
  const __m256i m1 = LoadMask(kInterleave.blend[0]), m2 = LoadMask(kInterleave.blend[1]);
  // Chunk 0 starts with B, chunk 1 with G (byte 16 = 3 * 5 + 1), chunk 2 with R.
  const __m256i c0 = _mm256_blendv_epi8(_mm256_blendv_epi8(b0, g0, m1), r0, m2);
  const __m256i c1 = _mm256_blendv_epi8(_mm256_blendv_epi8(g0, r0, m1), b0, m2);
  const __m256i c2 = _mm256_blendv_epi8(_mm256_blendv_epi8(r0, b0, m1), g0, m2);
  out0 = _mm256_permute2x128_si256(c0, c1, 0x20);
  out1 = _mm256_permute2x128_si256(c2, c0, 0x30);
  out2 = _mm256_permute2x128_si256(c1, c2, 0x31);
}

// The chroma of 8 pairs, centred: 16-bit lanes du0, dv0, du1, dv1, ...
__attribute__((target("avx2"))) inline __m256i Chroma(__m256i v) {
  return _mm256_sub_epi16(_mm256_srli_epi16(v, 8), _mm256_set1_epi16(128));
}

// B, G and R of 16 pixels (8 pairs, chroma d) as 16-bit values, not yet clamped.
__attribute__((target("avx2"))) inline void Yuy2Block16(__m256i v, __m256i d, __m256i& b,
                                                        __m256i& g, __m256i& r) {
  const __m256i lowBytes = _mm256_set1_epi16(0x00FF);
  const __m256i y = _mm256_and_si256(v, lowBytes);
  const __m256i brK = _mm256_set1_epi32((kRedK << 16) | kBlueK);
  const __m256i br = _mm256_add_epi16(d, _mm256_mulhi_epi16(_mm256_add_epi16(d, d), brK));
  // -(du * A + dv * B) split into the high and low parts of A and B (each under 2^15).
  const __m256i hiK = _mm256_set1_epi32(static_cast<int>(
      (static_cast<uint32_t>(-(kGreenB >> 8)) << 16) | static_cast<uint16_t>(-(kGreenA >> 8))));
  const __m256i loK = _mm256_set1_epi32(static_cast<int>(
      (static_cast<uint32_t>(-(kGreenB & 0xFF)) << 16) | static_cast<uint16_t>(-(kGreenA & 0xFF))));
  __m256i gk =
      _mm256_add_epi32(_mm256_slli_epi32(_mm256_madd_epi16(d, hiK), 8), _mm256_madd_epi16(d, loK));
  gk = _mm256_srai_epi32(_mm256_add_epi32(gk, _mm256_set1_epi32(kGreenBias)), kGreenShift);
  // Each pair's offsets onto both of its pixels.
  const __m256i evenWords = _mm256_setr_epi8(0, 1, 0, 1, 4, 5, 4, 5, 8, 9, 8, 9, 12, 13, 12, 13, 0,
                                             1, 0, 1, 4, 5, 4, 5, 8, 9, 8, 9, 12, 13, 12, 13);
  const __m256i oddWords = _mm256_setr_epi8(2, 3, 2, 3, 6, 7, 6, 7, 10, 11, 10, 11, 14, 15, 14, 15,
                                            2, 3, 2, 3, 6, 7, 6, 7, 10, 11, 10, 11, 14, 15, 14, 15);
  b = _mm256_add_epi16(y, _mm256_shuffle_epi8(br, evenWords));
  r = _mm256_add_epi16(y, _mm256_shuffle_epi8(br, oddWords));
  g = _mm256_add_epi16(y, _mm256_shuffle_epi8(gk, evenWords));
}

// The chroma pair (28, 228), whose double G rounds below the fixed-point value.
// Tested on the centred chroma (du, dv) = (-100, 100).
__attribute__((target("avx2"))) inline bool HasRoundingPair(__m256i da, __m256i db) {
  const __m256i pair = _mm256_set1_epi32(static_cast<int>((100u << 16) | 0xFF9Cu));
  const __m256i hit = _mm256_or_si256(_mm256_cmpeq_epi32(da, pair), _mm256_cmpeq_epi32(db, pair));
  return !_mm256_testz_si256(hit, hit);
}

// Where one row's pixels go: the same bytes into each of `count` pictures, and the
// source bytes into `raw` unless it is null.
struct RowTargets {
  uint8_t* at[PictureTargets::kMax];
  int count;
  uint8_t* raw;
};

template <bool kStream>
__attribute__((target("avx2"))) inline void Store32(uint8_t* p, __m256i v) {
  if constexpr (kStream) {
    _mm256_stream_si256(reinterpret_cast<__m256i*>(p), v);
  } else {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
  }
}

// `pairs` pairs by the table form into the first target, copied to the rest.
void Yuy2RowTableTargets(const Yuy2Tables& t, const uint8_t* s, const RowTargets& d, size_t off,
                         size_t pairs) {
  Yuy2RowTable(t, s, d.at[0] + off, pairs);
  for (int i = 1; i < d.count; ++i) std::memcpy(d.at[i] + off, d.at[0] + off, 6 * pairs);
  if (d.raw != nullptr) std::memcpy(d.raw + off / 6 * 4, s, 4 * pairs);
}

enum RawCopy { kNoRaw, kRawCached, kRawStreamed };

// kCached targets by ordinary stores, then kStreamed by streaming ones (32-byte
// aligned), and the raw bytes as kRaw says.
template <int kCached, int kStreamed, int kRaw>
__attribute__((target("avx2"))) void Yuy2RowAvx2Targets(const Yuy2Tables& t, const uint8_t* s,
                                                        const RowTargets& d, size_t pairs) {
  size_t k = 0, off = 0;
  for (; k + 16 <= pairs; k += 16, s += 64, off += 96) {
    // Pixels 0..7 and 16..23 in one register, 8..15 and 24..31 in the other: the
    // packs below then give pixels 0..15 in the low lanes without a permute.
    const __m256i va = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(s + 32),
                                           reinterpret_cast<const __m128i*>(s));
    const __m256i vb = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(s + 48),
                                           reinterpret_cast<const __m128i*>(s + 16));
    const __m256i da = Chroma(va), db = Chroma(vb);
    if (HasRoundingPair(da, db)) {
      Yuy2RowTableTargets(t, s, d, off, 16);
      continue;
    }
    if constexpr (kRaw != kNoRaw) {
      Store32<kRaw == kRawStreamed>(d.raw + 4 * k,
                                    _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s)));
      Store32<kRaw == kRawStreamed>(d.raw + 4 * k + 32,
                                    _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 32)));
    }
    __m256i ba, ga, ra, bb, gb, rb;
    Yuy2Block16(va, da, ba, ga, ra);
    Yuy2Block16(vb, db, bb, gb, rb);
    // Saturating packs clamp to 0..255.
    __m256i p0, p1, p2;
    Interleave(_mm256_packus_epi16(ba, bb), _mm256_packus_epi16(ga, gb),
               _mm256_packus_epi16(ra, rb), p0, p1, p2);
    for (int i = 0; i < kCached + kStreamed; ++i) {
      const bool stream = i >= kCached;
      uint8_t* out = d.at[i] + off;
      if (stream) {
        Store32<true>(out, p0), Store32<true>(out + 32, p1), Store32<true>(out + 64, p2);
      } else {
        Store32<false>(out, p0), Store32<false>(out + 32, p1), Store32<false>(out + 64, p2);
      }
    }
  }
  Yuy2RowTableTargets(t, s, d, off, pairs - k);
}

using Yuy2TargetsRowFn = void (*)(const Yuy2Tables&, const uint8_t*, const RowTargets&, size_t);

template <int kCached, int kStreamed>
Yuy2TargetsRowFn PickRaw(int raw) {
  if (raw == kNoRaw) return Yuy2RowAvx2Targets<kCached, kStreamed, kNoRaw>;
  if (raw == kRawCached) return Yuy2RowAvx2Targets<kCached, kStreamed, kRawCached>;
  return Yuy2RowAvx2Targets<kCached, kStreamed, kRawStreamed>;
}

Yuy2TargetsRowFn PickRow(int cached, int streamed, int raw) {
  switch (cached * 4 + streamed) {
    case 0 * 4 + 1:
      return PickRaw<0, 1>(raw);
    case 0 * 4 + 2:
      return PickRaw<0, 2>(raw);
    case 0 * 4 + 3:
      return PickRaw<0, 3>(raw);
    case 1 * 4 + 0:
      return PickRaw<1, 0>(raw);
    case 1 * 4 + 1:
      return PickRaw<1, 1>(raw);
    case 1 * 4 + 2:
      return PickRaw<1, 2>(raw);
    case 2 * 4 + 0:
      return PickRaw<2, 0>(raw);
    case 2 * 4 + 1:
      return PickRaw<2, 1>(raw);
    default:
      return PickRaw<3, 0>(raw);
  }
}

__attribute__((target("avx2"))) void Yuy2RowAvx2(const Yuy2Tables& t, const uint8_t* s, uint8_t* d,
                                                 size_t pairs) {
  Yuy2RowAvx2Targets<1, 0, kNoRaw>(t, s, RowTargets{{d}, 1, nullptr}, pairs);
}

// The AVX-512 form: the same arithmetic on 32 pairs a step, and the interleave as
// two byte permutes (VBMI) for each 64 bytes of output. The packs leave pixel p of
// the 64 in plane byte Lane(p); each output register takes B and G by one
// two-table permute and R by a masked one.
struct Interleave512Masks {
  alignas(64) uint8_t blueGreen[3][64];
  alignas(64) uint8_t red[3][64];
  uint64_t redBytes[3];
  static constexpr int Lane(int p) { return 16 * (p % 32 / 8) + (p >= 32 ? 8 : 0) + p % 8; }
  constexpr Interleave512Masks() : blueGreen{}, red{}, redBytes{} {
    for (int k = 0; k < 3; ++k) {
      for (int i = 0; i < 64; ++i) {
        const int o = 64 * k + i, p = o / 3, channel = o % 3;
        blueGreen[k][i] = static_cast<uint8_t>(channel == 1 ? 64 + Lane(p) : Lane(p));
        red[k][i] = static_cast<uint8_t>(Lane(p));
        if (channel == 2) redBytes[k] |= uint64_t{1} << i;
      }
    }
  }
};
constexpr Interleave512Masks kInterleave512;

LUMIFLIC_AVX512 inline __m512i Chroma512(__m512i v) {
  return _mm512_sub_epi16(_mm512_srli_epi16(v, 8), _mm512_set1_epi16(128));
}

// Yuy2Block16 on 32 pixels (16 pairs).
LUMIFLIC_AVX512 inline void Yuy2Block32(__m512i v, __m512i d, __m512i& b, __m512i& g, __m512i& r) {
  const __m512i y = _mm512_and_si512(v, _mm512_set1_epi16(0x00FF));
  const __m512i brK = _mm512_set1_epi32((kRedK << 16) | kBlueK);
  const __m512i br = _mm512_add_epi16(d, _mm512_mulhi_epi16(_mm512_add_epi16(d, d), brK));
  const __m512i hiK = _mm512_set1_epi32(static_cast<int>(
      (static_cast<uint32_t>(-(kGreenB >> 8)) << 16) | static_cast<uint16_t>(-(kGreenA >> 8))));
  const __m512i loK = _mm512_set1_epi32(static_cast<int>(
      (static_cast<uint32_t>(-(kGreenB & 0xFF)) << 16) | static_cast<uint16_t>(-(kGreenA & 0xFF))));
  __m512i gk =
      _mm512_add_epi32(_mm512_slli_epi32(_mm512_madd_epi16(d, hiK), 8), _mm512_madd_epi16(d, loK));
  gk = _mm512_srai_epi32(_mm512_add_epi32(gk, _mm512_set1_epi32(kGreenBias)), kGreenShift);
  const __m512i evenWords =
      _mm512_broadcast_i32x4(_mm_setr_epi8(0, 1, 0, 1, 4, 5, 4, 5, 8, 9, 8, 9, 12, 13, 12, 13));
  const __m512i oddWords =
      _mm512_broadcast_i32x4(_mm_setr_epi8(2, 3, 2, 3, 6, 7, 6, 7, 10, 11, 10, 11, 14, 15, 14, 15));
  b = _mm512_add_epi16(y, _mm512_shuffle_epi8(br, evenWords));
  r = _mm512_add_epi16(y, _mm512_shuffle_epi8(br, oddWords));
  g = _mm512_add_epi16(y, _mm512_shuffle_epi8(gk, evenWords));
}

LUMIFLIC_AVX512 inline bool HasRoundingPair512(__m512i da, __m512i db) {
  const __m512i pair = _mm512_set1_epi32(static_cast<int>((100u << 16) | 0xFF9Cu));
  return (_mm512_cmpeq_epi32_mask(da, pair) | _mm512_cmpeq_epi32_mask(db, pair)) != 0;
}

// kCached targets by ordinary stores, the raw bytes too with kRaw; the rest of the
// row (under 32 pairs) by the AVX2 form.
template <int kCached, bool kRaw>
LUMIFLIC_AVX512 void Yuy2RowAvx512Targets(const Yuy2Tables& t, const uint8_t* s,
                                          const RowTargets& d, size_t pairs) {
  size_t k = 0, off = 0;
  for (; k + 32 <= pairs; k += 32, s += 128, off += 192) {
    const __m512i va = _mm512_loadu_si512(s), vb = _mm512_loadu_si512(s + 64);
    const __m512i da = Chroma512(va), db = Chroma512(vb);
    if (HasRoundingPair512(da, db)) {
      Yuy2RowTableTargets(t, s, d, off, 32);
      continue;
    }
    if constexpr (kRaw) {
      _mm512_storeu_si512(d.raw + 4 * k, va);
      _mm512_storeu_si512(d.raw + 4 * k + 64, vb);
    }
    __m512i ba, ga, ra, bb, gb, rb;
    Yuy2Block32(va, da, ba, ga, ra);
    Yuy2Block32(vb, db, bb, gb, rb);
    const __m512i blue = _mm512_packus_epi16(ba, bb), green = _mm512_packus_epi16(ga, gb),
                  red = _mm512_packus_epi16(ra, rb);
    __m512i out[3];
#pragma GCC unroll 3
    for (int j = 0; j < 3; ++j) {
      const __m512i bg =
          _mm512_permutex2var_epi8(blue, _mm512_load_si512(kInterleave512.blueGreen[j]), green);
      out[j] = _mm512_mask_permutexvar_epi8(bg, kInterleave512.redBytes[j],
                                            _mm512_load_si512(kInterleave512.red[j]), red);
    }
    for (int i = 0; i < kCached; ++i) {
      for (int j = 0; j < 3; ++j) _mm512_storeu_si512(d.at[i] + off + 64 * j, out[j]);
    }
  }
  if (k == pairs) return;
  RowTargets rest{{}, d.count, d.raw == nullptr ? nullptr : d.raw + 4 * k};
  for (int i = 0; i < d.count; ++i) rest.at[i] = d.at[i] + off;
  Yuy2RowAvx2Targets<kCached, 0, kRaw ? kRawCached : kNoRaw>(t, s, rest, pairs - k);
}

Yuy2TargetsRowFn PickRow512(int cached, bool raw) {
  switch (cached * 2 + (raw ? 1 : 0)) {
    case 2:
      return Yuy2RowAvx512Targets<1, false>;
    case 3:
      return Yuy2RowAvx512Targets<1, true>;
    case 4:
      return Yuy2RowAvx512Targets<2, false>;
    case 5:
      return Yuy2RowAvx512Targets<2, true>;
    case 6:
      return Yuy2RowAvx512Targets<3, false>;
    default:
      return Yuy2RowAvx512Targets<3, true>;
  }
}

LUMIFLIC_AVX512 void Yuy2RowAvx512(const Yuy2Tables& t, const uint8_t* s, uint8_t* d,
                                   size_t pairs) {
  Yuy2RowAvx512Targets<1, false>(t, s, RowTargets{{d}, 1, nullptr}, pairs);
}

#endif

}  // namespace

void ConvertYuy2ToBgrTable(const uint8_t* src, uint8_t* dst, uint16_t width, uint16_t height) {
  ConvertFrame(Yuy2RowTable, src, dst, width, height);
}

void ConvertYuy2ToBgrAvx2(const uint8_t* src, uint8_t* dst, uint16_t width, uint16_t height) {
#if defined(__x86_64__)
  ConvertFrame(Yuy2RowAvx2, src, dst, width, height);
#else
  ConvertFrame(Yuy2RowTable, src, dst, width, height);
#endif
}

void ConvertYuy2ToBgrAvx512(const uint8_t* src, uint8_t* dst, uint16_t width, uint16_t height) {
#if defined(__x86_64__)
  ConvertFrame(Yuy2RowAvx512, src, dst, width, height);
#else
  ConvertFrame(Yuy2RowTable, src, dst, width, height);
#endif
}

void ConvertYuy2ToBgr(const uint8_t* src, uint8_t* dst, uint16_t width, uint16_t height) {
  static const auto form =
      PickForm(ConvertYuy2ToBgrTable, ConvertYuy2ToBgrAvx2, ConvertYuy2ToBgrAvx512);
  form(src, dst, width, height);
}

void ConvertYuy2ToBgrTargetsPlain(const uint8_t* src, const PictureTargets& targets, uint8_t* raw,
                                  uint16_t width, uint16_t height) {
  const size_t picture = size_t{width} * height * 3;
  if (raw != nullptr) std::memcpy(raw, src, size_t{width} * height * 2);
  if (targets.count == 0) return;
  ConvertYuy2ToBgr(src, targets.at[0], width, height);
  for (int i = 1; i < targets.count; ++i) std::memcpy(targets.at[i], targets.at[0], picture);
}

void ConvertYuy2ToBgrTargetsAvx2(const uint8_t* src, const PictureTargets& targets, uint8_t* raw,
                                 uint16_t width, uint16_t height) {
#if defined(__x86_64__)
  // An odd width leaves a column untouched in the first target that the others
  // must copy from it; such frames take the plain form.
  if (width % 2 != 0 || targets.count == 0) {
    ConvertYuy2ToBgrTargetsPlain(src, targets, raw, width, height);
    return;
  }
  const size_t rowBytes = size_t{width} * 3;
  // Streaming stores take whole aligned 32-byte blocks and only pay off for
  // pictures larger than the caches keep for the next reader.
  bool stream = rowBytes % 32 == 0 && rowBytes * height >= kStreamedCopyMin &&
                (raw == nullptr || reinterpret_cast<uintptr_t>(raw) % 32 == 0);
  for (int i = targets.count - targets.streamed; i < targets.count; ++i) {
    stream = stream && reinterpret_cast<uintptr_t>(targets.at[i]) % 32 == 0;
  }
  const int streamed = stream ? targets.streamed : 0;
  const Yuy2TargetsRowFn row = PickRow(targets.count - streamed, streamed,
                                       raw == nullptr ? kNoRaw
                                       : stream       ? kRawStreamed
                                                      : kRawCached);
  const Yuy2Tables& t = Tables();
  const size_t pairs = width / 2;
  for (size_t r = 0; r < height; ++r) {
    const size_t p = r * pairs;
    RowTargets d{{}, targets.count, raw == nullptr ? nullptr : raw + 4 * p};
    for (int i = 0; i < targets.count; ++i) d.at[i] = targets.at[i] + (height - 1 - r) * rowBytes;
    row(t, src + 4 * p, d, pairs);
  }
  if (stream) _mm_sfence();
#else
  ConvertYuy2ToBgrTargetsPlain(src, targets, raw, width, height);
#endif
}

void ConvertYuy2ToBgrTargetsAvx512(const uint8_t* src, const PictureTargets& targets, uint8_t* raw,
                                   uint16_t width, uint16_t height) {
#if defined(__x86_64__)
  // Streaming stores are the AVX2 form's; an odd width takes the plain form there.
  if (targets.streamed > 0 || width % 2 != 0 || targets.count == 0) {
    ConvertYuy2ToBgrTargetsAvx2(src, targets, raw, width, height);
    return;
  }
  const Yuy2TargetsRowFn row = PickRow512(targets.count, raw != nullptr);
  const Yuy2Tables& t = Tables();
  const size_t rowBytes = size_t{width} * 3, pairs = width / 2;
  for (size_t r = 0; r < height; ++r) {
    const size_t p = r * pairs;
    RowTargets d{{}, targets.count, raw == nullptr ? nullptr : raw + 4 * p};
    for (int i = 0; i < targets.count; ++i) d.at[i] = targets.at[i] + (height - 1 - r) * rowBytes;
    row(t, src + 4 * p, d, pairs);
  }
#else
  ConvertYuy2ToBgrTargetsPlain(src, targets, raw, width, height);
#endif
}

void ConvertYuy2ToBgrTargets(const uint8_t* src, const PictureTargets& targets, uint8_t* raw,
                             uint16_t width, uint16_t height) {
  static const auto form = PickForm(ConvertYuy2ToBgrTargetsPlain, ConvertYuy2ToBgrTargetsAvx2,
                                    ConvertYuy2ToBgrTargetsAvx512);
  form(src, targets, raw, width, height);
}

}  // namespace lumiflic
