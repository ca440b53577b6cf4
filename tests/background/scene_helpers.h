#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "background/background_stage.h"
#include "effects/effects.h"
#include "pipeline/frame_cycle.h"
#include "support/cycle_fixture.h"

namespace lumiflic::testing {

struct Bgr {
  uint8_t b, g, r;
};

// A small scene as the camera gives it: bottom-up B,G,R, painted in top-down
// coordinates.
class Scene {
 public:
  Scene(int width, int height, Bgr fill)
      : w_(width), h_(height), pixels_(size_t(width) * height * 3) {
    Rect(0, 0, width, height, fill);
  }
  Scene& Rect(int left, int top, int right, int bottom, Bgr c) {
    for (int y = top; y < bottom; ++y) {
      for (int x = left; x < right; ++x) Set(x, y, c);
    }
    return *this;
  }
  // Stripes one pixel wide in two colours: what text looks like to a blur.
  Scene& Stripes(int left, int top, int right, int bottom, Bgr a, Bgr b) {
    for (int y = top; y < bottom; ++y) {
      for (int x = left; x < right; ++x) Set(x, y, ((x + y) & 1) != 0 ? a : b);
    }
    return *this;
  }
  // Every channel times `gain[c]`, as an exposure or white-balance change.
  Scene& Gain(double b, double g, double r) {
    const double gain[3] = {b, g, r};
    for (size_t i = 0; i < pixels_.size(); ++i) {
      pixels_[i] = uint8_t(std::min(255.0, pixels_[i] * gain[i % 3] + 0.5));
    }
    return *this;
  }
  Scene& Noise(double sigma, unsigned seed) {
    std::mt19937 random(seed);
    std::normal_distribution<double> n(0, sigma);
    for (uint8_t& p : pixels_) p = uint8_t(std::clamp(p + n(random) + 0.5, 0.0, 255.0));
    return *this;
  }
  void Set(int x, int y, Bgr c) {
    uint8_t* p = &pixels_[(size_t(h_ - 1 - y) * w_ + x) * 3];
    p[0] = c.b, p[1] = c.g, p[2] = c.r;
  }
  const std::vector<uint8_t>& pixels() const { return pixels_; }

 private:
  int w_, h_;
  std::vector<uint8_t> pixels_;
};

// A store and a stage driven tick by tick: the first frame given registers the
// base (as the second tick of a run does), later ones are the live picture.
class StageRun {
 public:
  StageRun(int width, int height, BackgroundChoice choice) : calls_(store_) {
    ConfigureFrameStore(store_, MakeBgr24Format(width, height));
    stage.Choose(choice);
    calls_.QueueNoFrame();
    RunFrameTick(store_, state, calls_, kEffectTable, &stage);
  }
  void Tick(const Scene& scene) {
    calls_.QueueFrame(scene.pixels());
    RunFrameTick(store_, state, calls_, kEffectTable, &stage);
  }
  void TickWithoutFrame() {
    calls_.QueueNoFrame();
    RunFrameTick(store_, state, calls_, kEffectTable, &stage);
  }
  // The soft mask, top-down, one byte a pixel (255 the person).
  std::vector<uint8_t> Mask() {
    std::vector<uint8_t> bottomUp(size_t(store_.width) * store_.height);
    if (!stage.PaintMask(store_, bottomUp.data())) return {};
    std::vector<uint8_t> topDown(bottomUp.size());
    for (int y = 0; y < store_.height; ++y) {
      std::copy_n(&bottomUp[size_t(store_.height - 1 - y) * store_.width], store_.width,
                  &topDown[size_t(y) * store_.width]);
    }
    return topDown;
  }
  Bgr Output(int x, int y) const {
    const uint8_t* p = store_.output.data() + store_.PixelOffset(x, y);
    return {p[0], p[1], p[2]};
  }
  FrameStore& store() { return store_; }

  BackgroundStage stage;
  EffectState state;

 private:
  FrameStore store_;
  RecordingCalls calls_;
};

}  // namespace lumiflic::testing
