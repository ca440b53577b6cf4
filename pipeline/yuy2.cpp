#include "pipeline/yuy2.h"

#include <array>
#include <cmath>
#include <cstddef>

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

void ConvertYuy2ToBgr(const uint8_t* src, uint8_t* dst, uint16_t width, uint16_t height) {
  const Yuy2Tables& t = Tables();
  const size_t pairs = width / 2;
  for (size_t r = 0; r < height; ++r) {
    const size_t p = (r * width) / 2;
    const uint8_t* s = src + 4 * p;
    uint8_t* d = dst + (height - 1 - r) * size_t{width} * 3;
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
}

}  // namespace lumiflic
