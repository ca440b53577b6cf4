#include "background/compose.h"

#include <algorithm>
#include <cstring>

#include "pipeline/simd.h"
#include "pipeline/store_size.h"

namespace lumiflic::background {

namespace {

constexpr int kCell = static_cast<int>(kStageCell);

// t / 255 rounded to nearest, exact for t in 0..65025.
inline uint32_t DivideBy255(uint32_t t) {
  t += 128;
  return (t + (t >> 8)) >> 8;
}

// Box sums of `radius` either side along a row of `n` items of 4 floats; the
// window is cut at the ends (the division by the weights makes up for it).
void BoxRow(const float* in, float* out, int n, int radius) {
  float sum[4] = {};
  for (int k = 0; k < std::min(radius, n); ++k) {
    for (int c = 0; c < 4; ++c) sum[c] += in[size_t(k) * 4 + c];
  }
  for (int i = 0; i < n; ++i) {
    if (i + radius < n) {
      for (int c = 0; c < 4; ++c) sum[c] += in[size_t(i + radius) * 4 + c];
    }
    if (i - radius - 1 >= 0) {
      for (int c = 0; c < 4; ++c) sum[c] -= in[size_t(i - radius - 1) * 4 + c];
    }
    for (int c = 0; c < 4; ++c) out[size_t(i) * 4 + c] = sum[c];
  }
}

// The same down the columns of `rows` rows of `count` floats, a whole row at a
// time; `sum` holds one row.
void BoxColumns(const float* in, float* out, float* sum, int rows, size_t count, int radius) {
  std::fill(sum, sum + count, 0.0f);
  for (int k = 0; k < std::min(radius, rows); ++k) {
    const float* r = in + size_t(k) * count;
    for (size_t j = 0; j < count; ++j) sum[j] += r[j];
  }
  for (int i = 0; i < rows; ++i) {
    if (i + radius < rows) {
      const float* r = in + size_t(i + radius) * count;
      for (size_t j = 0; j < count; ++j) sum[j] += r[j];
    }
    if (i - radius - 1 >= 0) {
      const float* r = in + size_t(i - radius - 1) * count;
      for (size_t j = 0; j < count; ++j) sum[j] -= r[j];
    }
    std::copy(sum, sum + count, out + size_t(i) * count);
  }
}

// The vertical step of a bilinear upsampling by `factor`: picture row y lies
// between cell rows i0 and i0 + 1 with weight f (out of 2 * factor) on the second.
void RowsFor(int y, int factor, int rows, int& i0, int& i1, int& f) {
  const int pos = 2 * y + 1 - factor;  // in 1/(2 factor) of a cell from cell 0's centre
  const int span = 2 * factor;
  i0 = pos >= 0 ? pos / span : -1;
  f = pos - i0 * span;
  i1 = std::min(i0 + 1, rows - 1);
  i0 = std::max(i0, 0);
}

// Cell row i's alpha at picture width into one of the two alpha rows; returns
// which. Picture column 4j + k lies between cells j - 1 and j (k < 2) or j and
// j + 1, at eighths 5, 7, 1, 3.
int WidenAlpha(StageWork& w, int i) {
  for (int s = 0; s < 2; ++s) {
    if (w.alphaRowOf[s] == i) return s;
  }
  // The row below the one asked for is done with: rows come in order.
  const int s = w.alphaRowOf[0] < w.alphaRowOf[1] ? 0 : 1;
  w.alphaRowOf[s] = i;
  const uint8_t* a = w.alpha + size_t(i) * w.cw;
  uint8_t* o = w.alphaRows[s];
  bool full = true;
  for (int j = 0; j < w.cw; ++j, o += 12) {
    const uint32_t p = a[std::max(j - 1, 0)], c = a[j], n = a[std::min(j + 1, w.cw - 1)];
    const uint8_t v0 = uint8_t((p * 3 + c * 5 + 4) >> 3), v1 = uint8_t((p + c * 7 + 4) >> 3),
                  v2 = uint8_t((c * 7 + n + 4) >> 3), v3 = uint8_t((c * 5 + n * 3 + 4) >> 3);
    o[0] = o[1] = o[2] = v0;
    o[3] = o[4] = o[5] = v1;
    o[6] = o[7] = o[8] = v2;
    o[9] = o[10] = o[11] = v3;
    full = full && c == 255;
  }
  w.alphaRowFull[s] = full;
  return s;
}

// Blur-cell row i at picture width into one of the two colour rows: picture
// column 8j + k lies at sixteenths 9, 11, 13, 15 past cell j - 1 and 1, 3, 5, 7
// past cell j.
int WidenColour(StageWork& w, int i) {
  for (int s = 0; s < 2; ++s) {
    if (w.colourRowOf[s] == i) return s;
  }
  const int s = w.colourRowOf[0] < w.colourRowOf[1] ? 0 : 1;
  w.colourRowOf[s] = i;
  static constexpr uint32_t kNear[8] = {9, 11, 13, 15, 15, 13, 11, 9};
  const uint8_t* r = w.blurred + size_t(i) * w.bw * 3;
  uint8_t* o = w.colourRows[s];
  for (int j = 0; j < w.bw; ++j) {
    const uint8_t* here = r + size_t(j) * 3;
    const uint8_t* before = r + size_t(std::max(j - 1, 0)) * 3;
    const uint8_t* after = r + size_t(std::min(j + 1, w.bw - 1)) * 3;
    for (int k = 0; k < 8; ++k, o += 3) {
      const uint8_t* far = k < 4 ? before : after;
      for (int c = 0; c < 3; ++c) {
        o[c] = uint8_t((here[c] * kNear[k] + far[c] * (16 - kNear[k]) + 8) >> 4);
      }
    }
  }
  return s;
}

}  // namespace

void StartRows(StageWork& w) {
  w.alphaRowOf[0] = w.alphaRowOf[1] = -1;
  w.colourRowOf[0] = w.colourRowOf[1] = -1;
}

int BlurRadius(int width) {
  return std::max(2, (width + 320) / 640);
}

void BlurBackground(StageWork& w, int radius, int passes) {
  const int cw = w.cw, ch = w.ch, bw = w.bw, bh = w.bh;
  const size_t count = size_t(bw) * 4;
  // Each blur cell pools its 2 x 2 cells. The person's own colours weigh next to
  // nothing: they only show where no background is near enough, as a plain blur.
  // A weight is at most 256 and a mean 4080: four products fit 32 bits.
  for (int by = 0; by < bh; ++by) {
    float* b = w.blur + size_t(by) * count;
    const int yEnd = std::min(2 * by + 2, ch);
    for (int bx = 0; bx < bw; ++bx) {
      uint32_t sum[4] = {};
      const int xEnd = std::min(2 * bx + 2, cw);
      for (int y = 2 * by; y < yEnd; ++y) {
        const size_t row = size_t(y) * cw;
        for (int x = 2 * bx; x < xEnd; ++x) {
          const size_t i = row + x;
          const uint32_t weight = w.person[i] != 0 ? 1u : 256u - w.alpha[i];
          sum[0] += weight * w.live[i * 3];
          sum[1] += weight * w.live[i * 3 + 1];
          sum[2] += weight * w.live[i * 3 + 2];
          sum[3] += weight;
        }
      }
      for (int c = 0; c < 4; ++c) b[size_t(bx) * 4 + c] = float(sum[c]);
    }
  }
  for (int p = 0; p < passes; ++p) {
    for (int y = 0; y < bh; ++y) {
      BoxRow(w.blur + size_t(y) * count, w.blurTmp + size_t(y) * count, bw, radius);
    }
    BoxColumns(w.blurTmp, w.blur, w.blurTmp + size_t(bh) * count, bh, count, radius);
  }
  for (size_t i = 0; i < size_t(bw) * bh; ++i) {
    const float* b = w.blur + i * 4;
    // Cell means are x16.
    const float scale = 1.0f / (16.0f * b[3]);
    for (int c = 0; c < 3; ++c) {
      w.blurred[i * 3 + c] = static_cast<uint8_t>(std::min(b[c] * scale + 0.5f, 255.0f));
    }
  }
}

bool AlphaForRow(StageWork& w, int y, RowBlend& blend) {
  int i0, i1, f;
  RowsFor(y, kCell, w.ch, i0, i1, f);
  const int s0 = WidenAlpha(w, i0), s1 = WidenAlpha(w, i1);
  if (w.alphaRowFull[s0] && w.alphaRowFull[s1]) return false;
  blend.a0 = w.alphaRows[s0];
  blend.a1 = w.alphaRows[s1];
  blend.fa = f;
  return true;
}

void ColourForRow(StageWork& w, int y, RowBlend& blend) {
  int i0, i1, f;
  RowsFor(y, 2 * kCell, w.bh, i0, i1, f);
  const int s0 = WidenColour(w, i0), s1 = WidenColour(w, i1);
  blend.c0 = w.colourRows[s0];
  blend.c1 = w.colourRows[s1];
  blend.fc = f;
}

namespace {

inline uint32_t Lerp8(uint32_t a, uint32_t b, uint32_t f) {
  return (a * (8 - f) + b * f + 4) >> 3;
}
inline uint32_t Lerp16(uint32_t a, uint32_t b, uint32_t f) {
  return (a * (16 - f) + b * f + 8) >> 4;
}

}  // namespace

void BlendRowPlain(uint8_t* out, const RowBlend& r, size_t n) {
  const uint32_t fa = uint32_t(r.fa), fc = uint32_t(r.fc);
  for (size_t i = 0; i < n; ++i) {
    const uint32_t a = Lerp8(r.a0[i], r.a1[i], fa);
    const uint32_t b = Lerp16(r.c0[i], r.c1[i], fc);
    out[i] = static_cast<uint8_t>(DivideBy255(out[i] * a + b * (255 - a)));
  }
}

#if LUMIFLIC_X86_SIMD
namespace {

LUMIFLIC_AVX2 inline __m256i Load(const uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// The plain form's arithmetic on 16 values widened to 16 bits; every step stays
// below 2^16 (the largest is o * a + b * (255 - a) + 128 + its top byte, 65407).
LUMIFLIC_AVX2 inline __m256i Blend16(__m256i o, __m256i a0, __m256i a1, __m256i c0, __m256i c1,
                                     __m256i fa, __m256i ga, __m256i fc, __m256i gc) {
  const __m256i a = _mm256_srli_epi16(
      _mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(a0, ga), _mm256_mullo_epi16(a1, fa)),
                       _mm256_set1_epi16(4)),
      3);
  const __m256i b = _mm256_srli_epi16(
      _mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(c0, gc), _mm256_mullo_epi16(c1, fc)),
                       _mm256_set1_epi16(8)),
      4);
  __m256i t = _mm256_add_epi16(_mm256_mullo_epi16(o, a),
                               _mm256_mullo_epi16(b, _mm256_sub_epi16(_mm256_set1_epi16(255), a)));
  t = _mm256_add_epi16(t, _mm256_set1_epi16(128));
  return _mm256_srli_epi16(_mm256_add_epi16(t, _mm256_srli_epi16(t, 8)), 8);
}

LUMIFLIC_AVX2 void BlendRowAvx2(uint8_t* out, const RowBlend& r, size_t n) {
  const __m256i fa = _mm256_set1_epi16(int16_t(r.fa)), ga = _mm256_set1_epi16(int16_t(8 - r.fa));
  const __m256i fc = _mm256_set1_epi16(int16_t(r.fc)), gc = _mm256_set1_epi16(int16_t(16 - r.fc));
  const __m256i zero = _mm256_setzero_si256(), full = _mm256_set1_epi8(-1);
  size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i a0 = Load(r.a0 + i), a1 = Load(r.a1 + i);
    // Person on both rows: the picture stays.
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_and_si256(a0, a1), full)) == -1) continue;
    const __m256i o = Load(out + i), c0 = Load(r.c0 + i), c1 = Load(r.c1 + i);
    const __m256i lo = Blend16(_mm256_unpacklo_epi8(o, zero), _mm256_unpacklo_epi8(a0, zero),
                               _mm256_unpacklo_epi8(a1, zero), _mm256_unpacklo_epi8(c0, zero),
                               _mm256_unpacklo_epi8(c1, zero), fa, ga, fc, gc);
    const __m256i hi = Blend16(_mm256_unpackhi_epi8(o, zero), _mm256_unpackhi_epi8(a0, zero),
                               _mm256_unpackhi_epi8(a1, zero), _mm256_unpackhi_epi8(c0, zero),
                               _mm256_unpackhi_epi8(c1, zero), fa, ga, fc, gc);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_packus_epi16(lo, hi));
  }
  RowBlend rest = r;
  rest.a0 += i, rest.a1 += i, rest.c0 += i, rest.c1 += i;
  BlendRowPlain(out + i, rest, n - i);
}

}  // namespace
#endif

void BlendRow(uint8_t* out, const RowBlend& r, size_t n) {
  static const auto form = PickForm(&BlendRowPlain, LUMIFLIC_FORM(&BlendRowAvx2));
  form(out, r, n);
}

void PaintMask(StageWork& w, uint8_t* mask) {
  StartRows(w);
  RowBlend r;
  for (int y = 0; y < w.height; ++y) {
    uint8_t* row = mask + size_t(y) * w.width;
    if (!AlphaForRow(w, y, r)) {
      std::memset(row, 255, size_t(w.width));
      continue;
    }
    for (int x = 0; x < w.width; ++x) {
      row[x] = uint8_t(Lerp8(r.a0[size_t(x) * 3], r.a1[size_t(x) * 3], uint32_t(r.fa)));
    }
  }
}

}  // namespace lumiflic::background
