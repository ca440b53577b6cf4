/*
 * Fills the store's backdrop, three bytes a pixel, either with a gradient and a glow computed from
 * the coordinates alone or with a picture scaled to cover the frame. Both write the whole frame
 * area, so nothing of an earlier backdrop remains; an empty picture leaves the old content. The
 * scaler uses one step for both axes, which keeps the proportions and also decides between
 * averaging and interpolating.
 */
#include "background/backdrop.h"

#include <algorithm>
#include <cmath>

namespace lumiflic::background {

void PaintBuiltInBackdrop(FrameStore& store) {
  const int w = store.width, h = store.height;
  // Top and bottom colours (B, G, R): a cool gray-blue above a warm sand.
  constexpr float kTop[3] = {178, 160, 140};
  constexpr float kBottom[3] = {120, 150, 176};
  const float diag = std::sqrt(float(w) * w + float(h) * h);
  for (int y = 0; y < h; ++y) {
    uint8_t* row = store.Row(store.backdrop, y);
    const float t = h > 1 ? float(y) / float(h - 1) : 0.0f;
    // Smooth step: no visible band where the gradient turns.
    const float s = t * t * (3 - 2 * t);
    for (int x = 0; x < w; ++x) {
      const float dx = float(x) - 0.3f * w, dy = float(y) - 0.2f * h;
      // Adds 28 at the centre of the light and about 10 (28 / e) at 0.42 of the diagonal from it,
      // as 0.42 squared is about 0.18.
      const float light = 28.0f * std::exp(-(dx * dx + dy * dy) / (0.18f * diag * diag));
      for (int c = 0; c < 3; ++c) {
        const float v = kTop[c] + (kBottom[c] - kTop[c]) * s + light;
        row[size_t(x) * 3 + c] = static_cast<uint8_t>(std::clamp(v + 0.5f, 0.0f, 255.0f));
      }
    }
  }
}

void ScaleBackdrop(FrameStore& store, const Picture& pic) {
  const int w = store.width, h = store.height;
  if (pic.empty()) return;
  const double sw = pic.width, sh = pic.height;
  // Source pixels a frame pixel covers: the larger of the two scales fills the frame.
  const double step = std::min(sw / w, sh / h);
  // Centres the cut: a 4000 x 3000 picture in a 1920 x 1080 frame has step 2.083, uses 2250 source
  // rows and starts at x0 = 0, y0 = 375.
  const double x0 = (sw - step * w) / 2, y0 = (sh - step * h) / 2;
  const size_t srcRow = size_t(pic.width) * 3;
  for (int y = 0; y < h; ++y) {
    uint8_t* row = store.Row(store.backdrop, y);
    for (int x = 0; x < w; ++x) {
      uint8_t* o = row + size_t(x) * 3;
      if (step >= 1) {
        // Each box is held inside the picture and is at least one pixel wide and high, so n below
        // cannot be zero.
        const int sx0 = std::min(int(x0 + x * step), int(pic.width) - 1);
        const int sx1 = std::clamp(int(x0 + (x + 1) * step), sx0 + 1, int(pic.width));
        const int sy0 = std::min(int(y0 + y * step), int(pic.height) - 1);
        const int sy1 = std::clamp(int(y0 + (y + 1) * step), sy0 + 1, int(pic.height));
        uint64_t sum[3] = {};
        for (int sy = sy0; sy < sy1; ++sy) {
          const uint8_t* s = pic.pixels.data() + size_t(sy) * srcRow + size_t(sx0) * 3;
          for (int sx = sx0; sx < sx1; ++sx, s += 3) {
            sum[0] += s[0];
            sum[1] += s[1];
            sum[2] += s[2];
          }
        }
        const uint64_t n = uint64_t(sx1 - sx0) * uint64_t(sy1 - sy0);
        for (int c = 0; c < 3; ++c) o[c] = static_cast<uint8_t>((sum[c] + n / 2) / n);
      } else {
        // Maps pixel centre to pixel centre, hence the 0.5 both ways; the clamp repeats the edge
        // pixels beyond the outermost centres.
        const double u = std::clamp(x0 + (x + 0.5) * step - 0.5, 0.0, sw - 1);
        const double v = std::clamp(y0 + (y + 0.5) * step - 0.5, 0.0, sh - 1);
        const int u0 = int(u), v0 = int(v);
        const int u1 = std::min(u0 + 1, int(pic.width) - 1),
                  v1 = std::min(v0 + 1, int(pic.height) - 1);
        const double fu = u - u0, fv = v - v0;
        auto at = [&](int px, int py, int c) {
          return double(pic.pixels[size_t(py) * srcRow + size_t(px) * 3 + size_t(c)]);
        };
        for (int c = 0; c < 3; ++c) {
          const double top = at(u0, v0, c) * (1 - fu) + at(u1, v0, c) * fu;
          const double bottom = at(u0, v1, c) * (1 - fu) + at(u1, v1, c) * fu;
          o[c] = static_cast<uint8_t>(std::clamp(top * (1 - fv) + bottom * fv + 0.5, 0.0, 255.0));
        }
      }
    }
  }
}

}  // namespace lumiflic::background
