#include "pipeline/frame_cycle.h"

#include <cstring>

namespace lumiflic {

namespace {

EffectApply EffectOf(EffectMode mode, const EffectTable& effects) {
  return IsKnownMode(mode) ? effects[static_cast<size_t>(mode)].apply : nullptr;
}

}  // namespace

void RunFrameTick(FrameStore& store, EffectState& state, FrameCycleCalls& calls,
                  const EffectTable& effects, PictureStage* stage) {
  // A tick that falls due inside the base notice's modal loop would register the
  // base again and open a second notice.
  if (store.tickRunning) return;
  store.tickRunning = true;

  store.historyFilled = false;
  store.frameArrived = false;
  store.historyWithFrame = EffectOf(state.mode, effects) == nullptr;
  calls.GrabFrame();
  store.historyWithFrame = false;
  if (store.configured()) {
    // The mode is read again: the base notice's modal loop may have changed it.
    const EffectApply apply = EffectOf(state.mode, effects);
    if (apply != nullptr) apply(store, state);
    // In every mode, Plain included: the afterimage finds the pictures of the ticks
    // before it was chosen. A frame that arrived for a tick without an effect has
    // put it there already.
    if (apply != nullptr || !store.historyFilled) {
      std::memcpy(store.history[0].data(), store.output.data(), store.PictureBytes());
    }
    // After the history: the afterimage builds on the effect's pictures only. A
    // tick without a frame or an effect still shows the last staged picture.
    if (stage != nullptr && (apply != nullptr || store.frameArrived)) {
      stage->Apply(store, apply == nullptr);
    }
  }
  store.historyFilled = false;
  if (store.frameCounter < kFrameCounterMax) ++store.frameCounter;

  calls.RepaintNow();
  store.tickRunning = false;
}

}  // namespace lumiflic
