#pragma once

#include "pipeline/effect_state.h"
#include "pipeline/frame_store.h"

namespace lumiflic {

// A pass over output after the effect and its history, outside the effect table,
// so that any effect combines with it: the background stage.
class PictureStage {
 public:
  // Runs on a configured store, before the counter step, in every tick whose
  // output is new: a frame arrived or an effect ran. `outputIsFrame`: no effect
  // ran, so output holds the frame as it arrived.
  virtual void Apply(FrameStore& store, bool outputIsFrame) = 0;

 protected:
  ~PictureStage() = default;
};

// One tick: grab (the frame arrives inside), the effect of state.mode from
// `effects`, output into history[0], the stage, the counter step, the repaint. A
// tick entered again while one is running does nothing.
void RunFrameTick(FrameStore& store, EffectState& state, FrameCycleCalls& calls,
                  const EffectTable& effects, PictureStage* stage = nullptr);

}  // namespace lumiflic
