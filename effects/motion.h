#pragma once

#include <cstdint>

#include "pipeline/effect_state.h"
#include "pipeline/frame_store.h"

namespace lumiflic {

void ApplySway(FrameStore& store, EffectState& state);

// The sway in two steps, for a picture kept elsewhere: StepSway moves the offset
// one tick on, then a SwayRows made from the state gives each row of the band, top
// first, the left rotation its pixels take (pixel x shows pixel (x + n) mod width).
void StepSway(EffectState& state);
class SwayRows {
 public:
  SwayRows(const EffectState& state, int32_t width);
  int32_t Next();

 private:
  int amplitude_;
  int32_t width_;
  int8_t shift_;
  bool forward_;
};
void ApplySlide(FrameStore& store, EffectState& state);

// The arrow keys' adjustments; each changes one field and nothing else.
void RaiseSwayAmplitude(EffectState& state);
void LowerSwayAmplitude(EffectState& state);
void NextSlideDirection(EffectState& state);
void PreviousSlideDirection(EffectState& state);

}  // namespace lumiflic
