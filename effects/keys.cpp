/*
 * Turns key events into changes of the EffectState that the effects read; no picture is touched
 * here. The colour flags last from key-down to key-up, while the other keys act on key-down alone.
 * Arrow steps go through the setters of the motion and relief effects, which keep each parameter
 * in range.
 */
#include "effects/keys.h"

#include "effects/motion.h"
#include "effects/relief.h"

namespace lumiflic {

void SelectPreviousEffect(EffectState& state) {
  // Stepping in a signed int lets mode 0 become -1, which the test below turns into 11.
  int m = static_cast<int>(state.mode) - 1;
  if (m < 0) m = kEffectModeCount - 1;
  state.mode = static_cast<EffectMode>(m);
}

void SelectNextEffect(EffectState& state) {
  int m = static_cast<int>(state.mode) + 1;
  if (m > kEffectModeCount - 1) m = 0;
  state.mode = static_cast<EffectMode>(m);
}

void HandleKeyDown(EffectState& state, EffectKey key) {
  switch (key) {
    case EffectKey::kR:
      state.redKeyDown = 1;
      return;
    case EffectKey::kG:
      state.greenKeyDown = 1;
      return;
    case EffectKey::kB:
      state.blueKeyDown = 1;
      return;
    case EffectKey::kUp:
      SelectPreviousEffect(state);
      return;
    case EffectKey::kDown:
      SelectNextEffect(state);
      return;
    // For sway the arrows mean narrower (right) and wider (left), not a direction.
    case EffectKey::kRight:
      switch (state.mode) {
        case EffectMode::kSway:
          LowerSwayAmplitude(state);
          break;
        case EffectMode::kSlide:
          NextSlideDirection(state);
          break;
        case EffectMode::kWoodcut:
          // Woodcut and engraving have separate strengths, so stepping one leaves the other; at 5
          // a further press changes nothing.
          RaiseStrength(state.woodcutStrength);
          break;
        case EffectMode::kEngraving:
          RaiseStrength(state.engraveStrength);
          break;
        default:
          break;
      }
      return;
    case EffectKey::kLeft:
      switch (state.mode) {
        case EffectMode::kSway:
          RaiseSwayAmplitude(state);
          break;
        case EffectMode::kSlide:
          PreviousSlideDirection(state);
          break;
        case EffectMode::kWoodcut:
          LowerStrength(state.woodcutStrength);
          break;
        case EffectMode::kEngraving:
          LowerStrength(state.engraveStrength);
          break;
        default:
          break;
      }
      return;
    default:
      return;
  }
}

// Clears just the released key's flag: with R and G held, releasing R leaves green at 1. Mode
// changes don't clear flags, so key-ups must arrive in every mode.
void HandleKeyUp(EffectState& state, EffectKey key) {
  switch (key) {
    case EffectKey::kR:
      state.redKeyDown = 0;
      break;
    case EffectKey::kG:
      state.greenKeyDown = 0;
      break;
    case EffectKey::kB:
      state.blueKeyDown = 0;
      break;
    default:
      break;
  }
}

}  // namespace lumiflic
