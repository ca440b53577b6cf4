#pragma once

#include "pipeline/effect_state.h"
#include "pipeline/frame_store.h"

namespace lumiflic {

// One tick: grab (the frame arrives inside), the effect of state.mode from
// `effects`, output into history[0], the counter step, the repaint. A tick entered
// again while one is running does nothing.
void RunFrameTick(FrameStore& store, EffectState& state, FrameCycleCalls& calls,
                  const EffectTable& effects);

}  // namespace lumiflic
