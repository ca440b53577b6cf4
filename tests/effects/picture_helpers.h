#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

#include "pipeline/frame_store.h"
#include "support/cycle_fixture.h"

namespace lumiflic::testing {

struct Bgr {
  uint8_t b = 0, g = 0, r = 0;
  friend bool operator==(const Bgr&, const Bgr&) = default;
  friend std::ostream& operator<<(std::ostream& os, const Bgr& p) {
    return os << "(" << int{p.b} << ", " << int{p.g} << ", " << int{p.r} << ")";
  }
};

inline Bgr PixelAt(const FrameStore& s, const PictureBuffer& p, int x, int y) {
  const size_t o = s.PixelOffset(x, y);
  return Bgr{p[o], p[o + 1], p[o + 2]};
}

inline void SetPixel(const FrameStore& s, PictureBuffer& p, int x, int y, Bgr v) {
  const size_t o = s.PixelOffset(x, y);
  p[o] = v.b;
  p[o + 1] = v.g;
  p[o + 2] = v.r;
}

inline Bgr Gray(uint8_t v) {
  return Bgr{v, v, v};
}

// A bottom-up BGR frame whose picture pixel (x, y) is pixel(x, y).
template <typename PixelFn>
std::vector<uint8_t> FrameOf(int width, int height, PixelFn pixel) {
  std::vector<uint8_t> f(size_t(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const Bgr p = pixel(x, y);
      const size_t o = (size_t(height - 1 - y) * width + x) * 3;
      f[o] = p.b;
      f[o + 1] = p.g;
      f[o + 2] = p.r;
    }
  }
  return f;
}

// Configures a BGR24 store and puts `frame` in as the camera would: into current,
// and copied into output.
inline void StoreWithFrame(FrameStore& store, int width, int height,
                           const std::vector<uint8_t>& frame) {
  ConfigureBgr(store, width, height);
  RecordingCalls calls(store);
  OnFrameArrived(store, frame.data(), static_cast<uint32_t>(frame.size()), calls);
}

}  // namespace lumiflic::testing
