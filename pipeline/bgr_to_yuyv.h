#pragma once

#include <cstdint>

namespace lumiflic {

// Painted pictures into what a video device takes: YUYV (pairs Y0 U Y1 V, rows
// top-down) by BT.601 limited range in 8-bit integer coefficients, the range and
// matrix that readers of a camera assume:
//   Y = (25 B + 129 G + 66 R + 4224) >> 8                       (16..235)
//   U = (56 b - 37 g - 19 r + 32896) >> 8, V = (-9 b - 47 g + 56 r + 32896) >> 8 (16..240)
// where b, g, r are the pair's sums B0 + B1...: the halved coefficients of the
// pixel equations (112, -74, -38 and -18, -94, 112) on the pair's exact mean. The
// sums are never negative: >> is an exact floor.
struct YuyvPair {
  uint8_t y0, u, y1, v;
  friend bool operator==(const YuyvPair&, const YuyvPair&) = default;
};
// Two B,G,R pixels (six bytes) by the equations above.
YuyvPair BgrPairToYuyv(const uint8_t* bgr);

// A bottom-up B,G,R picture (rows of width * 3 bytes) into top-down YUYV rows of
// (width & ~1) * 2 bytes: an odd width drops its last column. Runs the fastest
// form this processor has; all give the same bytes.
void ConvertBgrToYuyv(const uint8_t* src, uint8_t* dst, uint16_t width, uint16_t height);

// The same, pair by pair through BgrPairToYuyv.
void ConvertBgrToYuyvPlain(const uint8_t* src, uint8_t* dst, uint16_t width, uint16_t height);

// 16 pixels a round with AVX2 (rows under 16 pixels the plain way). Only to be
// called when CpuHasAvx2() (pipeline/simd.h) says so.
void ConvertBgrToYuyvAvx2(const uint8_t* src, uint8_t* dst, uint16_t width, uint16_t height);

// 32 pixels a round with AVX-512 (VBMI), the rest of a row through the same kernel
// on a scratch row. Only to be called when CpuHasAvx512() says so.
void ConvertBgrToYuyvAvx512(const uint8_t* src, uint8_t* dst, uint16_t width, uint16_t height);

}  // namespace lumiflic
