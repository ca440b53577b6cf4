#pragma once

#include <cstdint>

#include "pipeline/effect_state.h"
#include "pipeline/frame_store.h"

namespace lumiflic {

// (30 R + 59 G + 11 B) / 100, truncated; equal channels give themselves back.
uint8_t GrayLevel(uint8_t b, uint8_t g, uint8_t r);

// Writes the gray level of each region pixel of `src` into all three channels of `dst`.
void GrayRegion(const FrameStore& store, const PictureBuffer& src, PictureBuffer& dst);

void ApplySepia(FrameStore& store);
void ApplyNegative(FrameStore& store);
void ApplyGreen(FrameStore& store);
void ApplyBlue(FrameStore& store);
void ApplyColourSwitch(FrameStore& store, const EffectState& state);

// Row kernels over `count` B,G,R pixels. Each XxxRowReference is the plain form, the
// reference its XxxRow must match byte for byte; XxxRow runs the fastest form this
// processor has. The frame functions walk the region with XxxRow.
void GrayRow(const uint8_t* src, uint8_t* dst, int32_t count);
void GrayRowReference(const uint8_t* src, uint8_t* dst, int32_t count);
// Gray level, then the sepia tone of it.
void SepiaRow(const uint8_t* src, uint8_t* dst, int32_t count);
void SepiaRowReference(const uint8_t* src, uint8_t* dst, int32_t count);
// Sepia's second step, in place on a gray row.
void SepiaToneRowReference(uint8_t* row, int32_t count);
void NegativeRow(const uint8_t* src, uint8_t* dst, int32_t count);
void NegativeRowReference(const uint8_t* src, uint8_t* dst, int32_t count);
// Red and green exchanged.
void GreenRow(const uint8_t* src, uint8_t* dst, int32_t count);
void GreenRowReference(const uint8_t* src, uint8_t* dst, int32_t count);
// Red and blue exchanged.
void BlueRow(const uint8_t* src, uint8_t* dst, int32_t count);
void BlueRowReference(const uint8_t* src, uint8_t* dst, int32_t count);
// In place: a channel whose flag is 0 becomes 0.
void ColourMaskRow(uint8_t* row, int32_t count, bool keepBlue, bool keepGreen, bool keepRed);
void ColourMaskRowReference(uint8_t* row, int32_t count, bool keepBlue, bool keepGreen,
                            bool keepRed);

// The AVX2 forms by name, to be compared with the plain forms; all null where the
// processor has no AVX2 (pipeline/simd.h) or the build has none.
struct ColourRowsAvx2 {
  void (*gray)(const uint8_t* src, uint8_t* dst, int32_t count) = nullptr;
  void (*sepia)(const uint8_t* src, uint8_t* dst, int32_t count) = nullptr;
  void (*negative)(const uint8_t* src, uint8_t* dst, int32_t count) = nullptr;
  void (*green)(const uint8_t* src, uint8_t* dst, int32_t count) = nullptr;
  void (*blue)(const uint8_t* src, uint8_t* dst, int32_t count) = nullptr;
  void (*mask)(uint8_t* row, int32_t count, bool keepBlue, bool keepGreen, bool keepRed) = nullptr;
};
ColourRowsAvx2 ColourAvx2Forms();

}  // namespace lumiflic
