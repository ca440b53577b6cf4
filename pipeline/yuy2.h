#pragma once

#include <cstdint>

#include "pipeline/picture_copy.h"

namespace lumiflic {

// One pixel by the full-range BT.601 (JFIF) equations in double precision,
// clamped to 0..255 and truncated. G subtracts the du term first: another order
// gives other bytes.
struct Bgr {
  uint8_t b, g, r;
  friend bool operator==(const Bgr&, const Bgr&) = default;
};
Bgr Yuy2PixelReference(uint8_t y, uint8_t u, uint8_t v);

// Converts a whole YUY2 frame (pairs Y0 U Y1 V, rows top-down) into a bottom-up
// B,G,R picture. Row r starts at pair (r * width) / 2; each row converts width / 2
// pairs, so an odd width leaves the last column of each row untouched. Runs the
// fastest of the forms below that this processor has; all give the same bytes.
void ConvertYuy2ToBgr(const uint8_t* src, uint8_t* dst, uint16_t width, uint16_t height);

// The same conversion in the double-precision form it is defined by.
void ConvertYuy2ToBgrReference(const uint8_t* src, uint8_t* dst, uint16_t width, uint16_t height);

// The table form, one pixel; equal to the reference for every (Y, U, V).
Bgr Yuy2PixelFast(uint8_t y, uint8_t u, uint8_t v);

// The portable integer form: tables for the chroma offsets and the clamp.
void ConvertYuy2ToBgrTable(const uint8_t* src, uint8_t* dst, uint16_t width, uint16_t height);

// Fixed point, 16 pairs at a time with AVX2, the table form for the rest of a row.
// Only to be called when CpuHasAvx2() (pipeline/simd.h) says so.
void ConvertYuy2ToBgrAvx2(const uint8_t* src, uint8_t* dst, uint16_t width, uint16_t height);

// 32 pairs at a time with AVX-512 (VBMI), the AVX2 form for the rest of a row. Only
// to be called when CpuHasAvx512() says so.
void ConvertYuy2ToBgrAvx512(const uint8_t* src, uint8_t* dst, uint16_t width, uint16_t height);

// One pass for a frame arrival: converts as ConvertYuy2ToBgr into targets.at[0],
// every other target gets the whole picture of at[0], and `raw` (unless null)
// gets the width * height * 2 source bytes. Runs the fastest form this processor
// has; all give the same bytes.
void ConvertYuy2ToBgrTargets(const uint8_t* src, const PictureTargets& targets, uint8_t* raw,
                             uint16_t width, uint16_t height);

// The same by ConvertYuy2ToBgr and one memcpy per further target.
void ConvertYuy2ToBgrTargetsPlain(const uint8_t* src, const PictureTargets& targets, uint8_t* raw,
                                  uint16_t width, uint16_t height);

// The AVX2 row kernel storing into every target (and raw) at once, with streaming
// stores for large pictures. Only to be called when CpuHasAvx2() says so.
void ConvertYuy2ToBgrTargetsAvx2(const uint8_t* src, const PictureTargets& targets, uint8_t* raw,
                                 uint16_t width, uint16_t height);

// The AVX-512 row kernel the same way, without streaming stores (targets with a
// streamed one go through the AVX2 form). Only to be called when CpuHasAvx512() says so.
void ConvertYuy2ToBgrTargetsAvx512(const uint8_t* src, const PictureTargets& targets, uint8_t* raw,
                                   uint16_t width, uint16_t height);

}  // namespace lumiflic
