#pragma once

#include <cstdint>

#include "pipeline/effect_state.h"

namespace lumiflic {

// The keys the camera view reacts to; every other key is kNone.
enum class EffectKey : uint8_t { kNone, kLeft, kUp, kRight, kDown, kR, kG, kB };

// mode - 1, wrapping below 0 to 11; mode + 1, wrapping above 11 to 0.
void SelectPreviousEffect(EffectState& state);
void SelectNextEffect(EffectState& state);

// The camera view's key handling, shared by the window and the filter: R/G/B set
// their flags in every mode, up/down cycle the modes, left/right adjust the
// parameter of the mode shown. Every key-down acts, auto-repeat included.
void HandleKeyDown(EffectState& state, EffectKey key);
void HandleKeyUp(EffectState& state, EffectKey key);

}  // namespace lumiflic
