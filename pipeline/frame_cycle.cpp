#include "pipeline/frame_cycle.h"

#include <cstring>

namespace lumiflic {

void RunFrameTick(FrameStore& store, EffectState& state, FrameCycleCalls& calls,
                  const EffectTable& effects) {
  // A tick that falls due inside the base notice's modal loop would register the
  // base again and open a second notice.
  if (store.tickRunning) return;
  store.tickRunning = true;

  const EffectInfo* effect =
      IsKnownMode(state.mode) ? &effects[static_cast<size_t>(state.mode)] : nullptr;
  const EffectApply apply = effect != nullptr ? effect->apply : nullptr;
  // Without an effect, output goes to history[0] as it arrives, in the same pass.
  store.historyAtArrival = apply == nullptr;
  store.historyWritten = false;
  calls.GrabFrame();
  store.historyAtArrival = false;
  if (store.configured()) {
    if (apply != nullptr) apply(store, state);
    // In every mode, Plain included: the afterimage finds the pictures of the ticks
    // before it was chosen.
    if (!store.historyWritten) {
      std::memcpy(store.history[0].data(), store.output.data(), store.PictureBytes());
    }
  }
  if (store.frameCounter < kFrameCounterMax) ++store.frameCounter;

  calls.RepaintNow();
  store.tickRunning = false;
}

}  // namespace lumiflic
