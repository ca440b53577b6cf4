#pragma once

#include <chrono>
#include <cstdint>

#include "pipeline/frame_store.h"

namespace lumiflic {

// What a tick painted, for the outputs.
struct TickPicture {
  std::chrono::steady_clock::time_point tick;  // when the tick began
  // When the camera captured the frame behind the picture: the last tick's when no
  // new frame came.
  std::chrono::steady_clock::time_point captured;
  bool newFrame = false;   // a camera frame arrived in this tick
  uint32_t cameraFps = 0;  // the camera's rate (0: it does not say)
};

// Something that takes the painted picture out of the program after each tick (the
// recording, the virtual camera, the test dump). The camera session calls these in
// the order the outputs were added.
class TickOutput {
 public:
  // The store's `output` has just been painted.
  virtual void AfterTick(const FrameStore& store, const TickPicture& picture) = 0;
  // After every tick: whether the camera is still connected.
  virtual void AfterCycle(bool cameraConnected) { (void)cameraConnected; }
  // Whether the output is on and takes every camera frame (a call, a clip): the ticks
  // then follow the camera whatever the interval.
  virtual bool TakesEveryFrame() const { return false; }

 protected:
  ~TickOutput() = default;
};

}  // namespace lumiflic
