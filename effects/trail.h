#pragma once

#include "pipeline/frame_store.h"

namespace lumiflic {

void ApplyInvisibleMan(FrameStore& store);
void ApplyAfterimage(FrameStore& store);

}  // namespace lumiflic
