#pragma once

#include <cstdint>

#include "pipeline/frame_store.h"
#include "ui/app/tick_output.h"

namespace lumiflic {

// Reverses each row of a packed B,G,R picture in place: mirrored left to right.
void MirrorRows(uint8_t* bgr, uint32_t width, uint32_t height);

// The region as the camera sees it for one drawn on the mirrored picture, and back.
Region MirrorRegion(const Region& region, uint32_t width);

// Mirrors the painted picture in place while `on`: one before the outputs (the clip, the
// virtual camera) hands them the mirrored picture, one after them turns it back for
// the effects' history.
class MirrorOutputsStage final : public TickOutput {
 public:
  MirrorOutputsStage(FrameStore& store, const bool& on) : store_(store), on_(on) {}
  void AfterTick(const FrameStore&, const TickPicture&) override {
    if (on_ && store_.configured()) MirrorRows(store_.output.data(), store_.width, store_.height);
  }

 private:
  FrameStore& store_;
  const bool& on_;
};

}  // namespace lumiflic
