#pragma once

#include <chrono>

#include "pipeline/frame_store.h"

namespace lumiflic {

// Something that takes the painted picture out of the program after each tick (the
// recording, the virtual camera, the test dump). The camera session calls these in
// the order the outputs were added.
class TickOutput {
 public:
  // The store's `output` has just been painted; `tick` is when the tick began.
  virtual void AfterTick(const FrameStore& store, std::chrono::steady_clock::time_point tick) = 0;
  // After every tick: whether the camera is still connected.
  virtual void AfterCycle(bool cameraConnected) { (void)cameraConnected; }

 protected:
  ~TickOutput() = default;
};

}  // namespace lumiflic
