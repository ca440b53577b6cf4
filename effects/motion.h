#pragma once

#include "pipeline/effect_state.h"
#include "pipeline/frame_store.h"

namespace lumiflic {

void ApplySway(FrameStore& store, EffectState& state);
void ApplySlide(FrameStore& store, EffectState& state);

// The arrow keys' adjustments; each changes one field and nothing else.
void RaiseSwayAmplitude(EffectState& state);
void LowerSwayAmplitude(EffectState& state);
void NextSlideDirection(EffectState& state);
void PreviousSlideDirection(EffectState& state);

}  // namespace lumiflic
