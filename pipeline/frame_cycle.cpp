#include "pipeline/frame_cycle.h"

#include <cstring>

namespace lumiflic {

namespace {

EffectApply EffectOf(EffectMode mode, const EffectTable& effects) {
  return IsKnownMode(mode) ? effects[static_cast<size_t>(mode)].apply : nullptr;
}

bool ReadsHistory(EffectMode mode, const EffectTable& effects) {
  return IsKnownMode(mode) && effects[static_cast<size_t>(mode)].apply != nullptr &&
         effects[static_cast<size_t>(mode)].readsHistory;
}

bool RewritesRegion(const FrameStore& store, const EffectState& state, const EffectTable& effects) {
  if (!IsKnownMode(state.mode)) return false;
  const EffectInfo& e = effects[static_cast<size_t>(state.mode)];
  return e.apply != nullptr && e.rewritesRegion != nullptr && e.rewritesRegion(store, state);
}

}  // namespace

void RunFrameTick(FrameStore& store, EffectState& state, FrameCycleCalls& calls,
                  const EffectTable& effects, PictureStage* stage) {
  // A tick that falls due inside the base notice's modal loop would register the
  // base again and open a second notice.
  if (store.tickRunning) return;
  store.tickRunning = true;

  store.outputPending = false;
  store.frameArrived = false;
  store.outputFromEffect = store.configured() && RewritesRegion(store, state, effects);
  // The base notice may choose another mode after the arrival.
  store.keepHistory = store.frameCounter == 1 || ReadsHistory(state.mode, effects);
  calls.GrabFrame();
  store.keepHistory = true;
  store.outputFromEffect = false;
  if (store.configured() && store.outputPending) {
    // The base notice's modal loop may have changed the mode or its state.
    if (RewritesRegion(store, state, effects)) {
      CopyOutsideRegion(store);
    } else {
      std::memcpy(store.output.data(), store.current.data(), store.PictureBytes());
    }
  }
  store.outputPending = false;
  if (store.configured()) {
    // The mode is read again: the base notice's modal loop may have changed it.
    const EffectApply apply = EffectOf(state.mode, effects);
    // Without a frame output may still share history[0]'s bytes, which the
    // effect reads.
    if (ReadsHistory(state.mode, effects)) SeparateHistory(store, true);
    if (apply != nullptr) apply(store, state);
    // In every mode, Plain included: the afterimage finds the pictures of the ticks
    // before it was chosen (with the stage's picture, as output is handed over
    // rather than copied). A tick without a frame or an effect shows the last
    // staged picture again.
    if (stage != nullptr && (apply != nullptr || store.frameArrived)) {
      stage->Apply(store, apply == nullptr);
    }
    ShareHistory(store);
  }
  if (store.frameCounter < kFrameCounterMax) ++store.frameCounter;

  calls.RepaintNow();
  store.tickRunning = false;
}

}  // namespace lumiflic
