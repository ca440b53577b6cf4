#pragma once

#include <cstdint>

#include "pipeline/frame_store.h"

namespace lumiflic {

// Eight-neighbour mean of current's region interior into output, then output over current.
void SmoothRegion(FrameStore& store);

void ApplyWoodcut(FrameStore& store, int8_t strength);
void ApplyEngraving(FrameStore& store, int8_t strength);

// Strengths stay within 1..5.
void RaiseStrength(int8_t& strength);
void LowerStrength(int8_t& strength);

}  // namespace lumiflic
