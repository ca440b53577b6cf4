#include "effects/trail.h"

namespace lumiflic {

// Not built yet: each behaves like the plain picture.
void ApplyInvisibleMan(FrameStore&) {}
void ApplyAfterimage(FrameStore&) {}

}  // namespace lumiflic
