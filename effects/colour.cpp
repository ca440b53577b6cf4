#include "effects/colour.h"

namespace lumiflic {

uint8_t GrayLevel(uint8_t b, uint8_t g, uint8_t r) {
  return static_cast<uint8_t>((30 * r + 59 * g + 11 * b) / 100);
}

// Not built yet: each behaves like the plain picture.
void GrayRegion(const FrameStore&, const PictureBuffer&, PictureBuffer&) {}
void ApplySepia(FrameStore&) {}
void ApplyNegative(FrameStore&) {}
void ApplyGreen(FrameStore&) {}
void ApplyBlue(FrameStore&) {}
void ApplyColourSwitch(FrameStore&, const EffectState&) {}

}  // namespace lumiflic
