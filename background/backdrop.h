#pragma once

#include <cstdint>
#include <vector>

#include "pipeline/frame_store.h"

namespace lumiflic::background {

// A picture to put behind the person: B,G,R, rows top-down, width * 3 bytes a row.
struct Picture {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> pixels;

  bool empty() const { return width == 0 || height == 0; }
};

// The largest replacement picture taken: it is kept whole (B,G,R) to be scaled
// again whenever the frame size changes.
constexpr unsigned long kMaxBackdropSide = 16384;
constexpr unsigned long kMaxBackdropPixels = 40000000;
constexpr bool IsBackdropSizeAllowed(unsigned long width, unsigned long height) {
  return width >= 1 && height >= 1 && width <= kMaxBackdropSide && height <= kMaxBackdropSide &&
         width * height <= kMaxBackdropPixels;
}

// The built-in backdrop into store.backdrop: a soft light from above left over a
// calm gradient, nothing the eye catches on.
void PaintBuiltInBackdrop(FrameStore& store);

// `picture` into store.backdrop, scaled to cover the whole frame (cut at the sides
// or at top and bottom, never stretched): averaged over each pixel's share where
// it shrinks, bilinear where it grows.
void ScaleBackdrop(FrameStore& store, const Picture& picture);

}  // namespace lumiflic::background
