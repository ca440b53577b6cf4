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

}  // namespace lumiflic
