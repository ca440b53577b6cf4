#include "effects/motion.h"

namespace lumiflic {

// Not built yet: each behaves like the plain picture.
void ApplySway(FrameStore&, EffectState&) {}
void ApplySlide(FrameStore&, EffectState&) {}

void RaiseSwayAmplitude(EffectState& state) {
  if (state.swayAmplitude < 40) state.swayAmplitude = static_cast<uint8_t>(state.swayAmplitude + 5);
}

void LowerSwayAmplitude(EffectState& state) {
  if (state.swayAmplitude > 10) state.swayAmplitude = static_cast<uint8_t>(state.swayAmplitude - 5);
}

void NextSlideDirection(EffectState& state) {
  int d = state.slideDirection + 1;
  if (d > 2) d = 0;
  state.slideDirection = static_cast<int8_t>(d);
}

void PreviousSlideDirection(EffectState& state) {
  int d = state.slideDirection - 1;
  if (d < 0) d = 2;
  state.slideDirection = static_cast<int8_t>(d);
}

}  // namespace lumiflic
