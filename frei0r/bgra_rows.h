#pragma once

#include <cstddef>
#include <cstdint>

namespace lumiflic::frei0r {

// The two passes between a host's B,G,R,A pixels (4 bytes) and the store's B,G,R
// pixels (3 bytes), one row of `count` pixels at a time. Each XxxRowReference is the
// plain form its XxxRow must match byte for byte; XxxRow runs the fastest form this
// processor has. Source and destination never overlap.

// B, G and R of every pixel. Returns the bitwise AND of the row's alpha bytes
// (255 for an empty row): 255 says every pixel is opaque.
uint8_t BgraToBgrRow(const uint8_t* bgra, uint8_t* bgr, size_t count);
uint8_t BgraToBgrRowReference(const uint8_t* bgra, uint8_t* bgr, size_t count);
// The same into two rows at once, for a frame that goes to two pictures: one
// read of the host's row instead of a second pass copying the first picture.
uint8_t BgraToTwoBgrRows(const uint8_t* bgra, uint8_t* bgr, uint8_t* copy, size_t count);
uint8_t BgraToTwoBgrRowsReference(const uint8_t* bgra, uint8_t* bgr, uint8_t* copy, size_t count);

// B, G and R from `bgr`, alpha from the same pixel of `alphaFrom` (a B,G,R,A row).
// `alphaFrom` may be `bgra` itself: each pixel's alpha is read before it is written.
void BgrToBgraRow(const uint8_t* bgr, const uint8_t* alphaFrom, uint8_t* bgra, size_t count);
void BgrToBgraRowReference(const uint8_t* bgr, const uint8_t* alphaFrom, uint8_t* bgra,
                           size_t count);

// BgrToBgraRow for a row whose alpha is all 255: the same bytes without reading
// alpha, which spares a third of the pass's reads.
void BgrToOpaqueBgraRow(const uint8_t* bgr, uint8_t* bgra, size_t count);
void BgrToOpaqueBgraRowReference(const uint8_t* bgr, uint8_t* bgra, size_t count);

// The colour effects that work on each pixel alone, straight from one B,G,R,A row
// into another with alpha kept: a plugin frame of these takes one pass instead of
// the store's three. `src` may be `dst`. kGray is the colour switch with no key held.
enum class BgraColour { kNegative, kGreen, kBlue, kSepia, kGray };
void BgraColourRow(BgraColour effect, const uint8_t* src, uint8_t* dst, size_t count);
// Pixel by pixel through the effect's own B,G,R rule.
void BgraColourRowReference(BgraColour effect, const uint8_t* src, uint8_t* dst, size_t count);

// Half and half of each B,G,R,A pixel of `bgra` and the same B,G,R pixel of `bgr`
// (floored), alpha from `bgra`: the invisible man against its base. `bgra` may be
// `dst`.
void BgraBlendHalfRow(const uint8_t* bgra, const uint8_t* bgr, uint8_t* dst, size_t count);
void BgraBlendHalfRowReference(const uint8_t* bgra, const uint8_t* bgr, uint8_t* dst, size_t count);

// Pixel x of `dst` takes B,G,R of pixel (x + shift) mod count of `src` and keeps
// the alpha of pixel x of `src`: a sway row. shift in 0..count - 1; `src` is not
// `dst`.
void BgraRotateRowLeft(const uint8_t* src, uint8_t* dst, size_t count, size_t shift);
void BgraRotateRowLeftReference(const uint8_t* src, uint8_t* dst, size_t count, size_t shift);

// The colour switch with keys held: a channel whose flag is false becomes 0.
void BgraMaskRow(const uint8_t* src, uint8_t* dst, size_t count, bool keepBlue, bool keepGreen,
                 bool keepRed);
void BgraMaskRowReference(const uint8_t* src, uint8_t* dst, size_t count, bool keepBlue,
                          bool keepGreen, bool keepRed);

}  // namespace lumiflic::frei0r
