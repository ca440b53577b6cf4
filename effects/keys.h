#pragma once

#include <cstdint>

#include "pipeline/effect_state.h"

namespace lumiflic {

// Virtual-key codes the camera view reacts to.
constexpr uint32_t kVkLeft = 0x25;
constexpr uint32_t kVkUp = 0x26;
constexpr uint32_t kVkRight = 0x27;
constexpr uint32_t kVkDown = 0x28;
constexpr uint32_t kVkB = 0x42;
constexpr uint32_t kVkG = 0x47;
constexpr uint32_t kVkR = 0x52;

// mode - 1, wrapping below 0 to 11; mode + 1, wrapping above 11 to 0.
void SelectPreviousEffect(EffectState& state);
void SelectNextEffect(EffectState& state);

// The camera view's key handling, shared by the window and the filter: R/G/B set
// their flags in every mode, up/down cycle the modes, left/right adjust the
// parameter of the mode shown. Every key-down acts, auto-repeat included.
void HandleKeyDown(EffectState& state, uint32_t virtualKey);
void HandleKeyUp(EffectState& state, uint32_t virtualKey);

}  // namespace lumiflic
