#include "pipeline/frame_cycle.h"

#include <cstring>

namespace lumiflic {

void RunFrameTick(FrameStore& store, EffectState& state, FrameCycleCalls& calls,
                  const EffectTable& effects) {
  // A tick that falls due inside the base notice's modal loop would register the
  // base again and open a second notice.
  if (store.tickRunning) return;
  store.tickRunning = true;

  calls.GrabFrame();
  if (store.configured()) {
    if (IsKnownMode(state.mode)) {
      const EffectInfo& effect = effects[static_cast<size_t>(state.mode)];
      if (effect.apply != nullptr) effect.apply(store, state);
    }
    // In every mode, Plain included: the afterimage finds the pictures of the ticks
    // before it was chosen.
    std::memcpy(store.history[0].data(), store.output.data(), store.PictureBytes());
  }
  if (store.frameCounter < kFrameCounterMax) ++store.frameCounter;

  calls.RepaintNow();
  store.tickRunning = false;
}

}  // namespace lumiflic
