#include "effects/relief.h"

namespace lumiflic {

// Not built yet: each behaves like the plain picture.
void SmoothRegion(FrameStore&) {}
void ApplyWoodcut(FrameStore&, int8_t) {}
void ApplyEngraving(FrameStore&, int8_t) {}

void RaiseStrength(int8_t& strength) {
  if (strength < 5) strength = static_cast<int8_t>(strength + 1);
}

void LowerStrength(int8_t& strength) {
  if (strength > 1) strength = static_cast<int8_t>(strength - 1);
}

}  // namespace lumiflic
