#pragma once

#include <cstdint>
#include <vector>

namespace lumiflic::bench {

// A call-like synthetic scene with its ground truth: a head-and-shoulders figure
// over a textured room, seen by a camera with sensor noise and a drifting exposure
// and colour balance. Frames 0 and 1 are the empty room (the base is registered
// from frame 1), the figure then moves from side to side and holds still for the
// last `stillFrames` frames.
struct SceneCondition {
  const char* name;
  double noiseSigma;     // levels, per channel and pixel
  double exposureDrift;  // the exposure swings by this share either way
  double colourCast;     // the red and blue gains part by this share over the run
};

class BackgroundScene {
 public:
  BackgroundScene(int width, int height, int frames, int stillFrames, const SceneCondition& c);

  int frames() const { return frames_; }
  bool still(int frame) const { return frame >= frames_ - stillFrames_; }
  // Frame `frame` as the camera gives it: B,G,R, bottom-up, and its truth (1 the
  // figure), one byte a pixel in the same row order.
  void Render(int frame, std::vector<uint8_t>& bgr, std::vector<uint8_t>& truth);

 private:
  int width_, height_, frames_, stillFrames_;
  SceneCondition condition_;
  std::vector<uint8_t> room_;  // the room without noise, top-down
  std::vector<float> gauss_;   // unit normal samples
  uint64_t random_ = 0x9E3779B97F4A7C15ull;
};

}  // namespace lumiflic::bench
