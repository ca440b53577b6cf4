/*
 * Renders a repeatable test scene together with the exact mask of its figure. The constructor
 * paints the clean room and fills a table of normal samples once; Render then picks room or figure
 * for each pixel, applies the frame's gains, adds noise and writes the picture and the truth
 * bottom-up. The noise state runs on from call to call, so the same bytes come back only when a
 * new scene is rendered with the same sequence of calls.
 */
#include "background_scene.h"

#include <algorithm>
#include <cmath>

namespace lumiflic::bench {

namespace {

// Stateless mixing of two numbers: the same pair gives the same value in every run, and the
// unsigned products may wrap.
uint32_t Hash(uint32_t x, uint32_t y) {
  uint32_t h = x * 374761393u + y * 668265263u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return h ^ (h >> 16);
}

// The room, top-down B,G,R: a wall with a gradient and a fine grain, a bookshelf
// of coloured spines, a window, a poster with lines of text and a plant.
void PaintRoom(std::vector<uint8_t>& room, int w, int h) {
  room.resize(size_t(w) * h * 3);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      int b = 150 + 30 * y / h, g = 160 + 20 * x / w, r = 175 - 25 * y / h;
      // From -6 to 6, the same for the three channels, so it changes brightness and not hue. The
      // objects below overwrite it, which leaves the grain on the bare wall.
      const int grain = int(Hash(uint32_t(x), uint32_t(y)) % 13) - 6;
      b += grain, g += grain, r += grain;
      // The layout is given on a 1280x720 grid and scales with the picture: at width 1920, x = 450
      // becomes u = 300, where the shelf ends.
      const int u = x * 1280 / w, v = y * 720 / h;
      if (u < 300 && v > 120) {  // shelf: spines 14..30 px wide
        const uint32_t spine = Hash(uint32_t(u / 22), 7);
        b = 40 + int(spine % 150), g = 40 + int((spine >> 8) % 150),
        r = 40 + int((spine >> 16) % 150);
        if (v % 150 < 8) b = g = r = 70;                      // the boards
      } else if (u > 980 && u < 1220 && v > 60 && v < 360) {  // window
        b = 215, g = 205, r = 190;
        if ((u - 980) % 120 < 6 || (v - 60) % 150 < 6) b = g = r = 90;
      } else if (u > 760 && u < 940 && v > 420 && v < 640) {  // poster with text
        b = 225, g = 225, r = 230;
        const int line = (v - 440) % 26, col = (u - 780) % 12;
        // Each 12 x 26 block is one letter, and about one in five hashes to a multiple of 5 and
        // stays blank, like a space.
        if (v > 440 && v < 620 && line < 10 && col < 7 &&
            Hash(uint32_t(u / 12), uint32_t(v / 26)) % 5)
          b = g = r = 40;
      } else if (u > 1080 && v > 480) {  // plant
        const uint32_t leaf = Hash(uint32_t(u / 9), uint32_t(v / 9));
        g = 90 + int(leaf % 60), b = 40, r = 50;
      }
      uint8_t* p = &room[(size_t(y) * w + x) * 3];
      p[0] = uint8_t(std::clamp(b, 0, 255));
      p[1] = uint8_t(std::clamp(g, 0, 255));
      p[2] = uint8_t(std::clamp(r, 0, 255));
    }
  }
}

}  // namespace

BackgroundScene::BackgroundScene(int width, int height, int frames, int stillFrames,
                                 const SceneCondition& c)
    : width_(width), height_(height), frames_(frames), stillFrames_(stillFrames), condition_(c) {
  PaintRoom(room_, width, height);
  // The size must match the 0xFFFF mask in Render, and be even, as the samples are written in
  // pairs.
  gauss_.resize(1 << 16);
  for (size_t i = 0; i < gauss_.size(); i += 2) {
    // Box-Muller on a fixed sequence.
    const double u1 = (double(Hash(uint32_t(i), 1)) + 1) / 4294967297.0;
    const double u2 = double(Hash(uint32_t(i), 2)) / 4294967296.0;
    // The added 1 and the larger divisor keep u1 strictly between 0 and 1, so the logarithm is
    // finite and the root's argument positive.
    const double r = std::sqrt(-2 * std::log(u1));
    gauss_[i] = float(r * std::cos(2 * M_PI * u2));
    gauss_[i + 1] = float(r * std::sin(2 * M_PI * u2));
  }
}

void BackgroundScene::Render(int frame, std::vector<uint8_t>& bgr, std::vector<uint8_t>& truth) {
  const int w = width_, h = height_;
  bgr.resize(size_t(w) * h * 3);
  truth.assign(size_t(w) * h, 0);
  const double t = double(frame) / std::max(1, frames_ - 1);
  const double exposure = 1 + condition_.exposureDrift * std::sin(2 * M_PI * t);
  const double cast = condition_.colourCast * t;
  // With a cast of 0.10, the last frame has t = 1 and blue and red gains of 1.05 and 0.95, while
  // the exposure has swung back to 1.
  const double gain[3] = {exposure * (1 + cast / 2), exposure, exposure * (1 - cast / 2)};
  // The figure's place: off-centre at first, then from side to side until it stops.
  const int moving = frames_ - stillFrames_ - 2;
  // Needs frames_ to be at least stillFrames_ + 2, as clamp requires its upper bound not to be
  // below 0. For 90 and 30, step stops at 58 in frame 60, the first still one.
  const int step = std::clamp(frame - 2, 0, moving);
  // One and a half swings that start and end at the centre; at width 1280 they reach about 230
  // pixels to either side of 640.
  const double cx = w * (0.5 + 0.18 * std::sin(2 * M_PI * step / std::max(1, moving) * 1.5));
  const double scale = h / 720.0;
  const double headX = cx, headY = 300 * scale, headRx = 72 * scale, headRy = 92 * scale;
  // The body's centre lies below the picture: at height 720 its top is at 430, under the chin at
  // 392, and the neck bridges the gap.
  const double bodyY = 760 * scale, bodyRx = 250 * scale, bodyRy = 330 * scale;
  const double neckHalf = 34 * scale, neckTop = 360 * scale;
  const bool present = frame >= 2;
  const float sigma = float(condition_.noiseSigma);
  for (int y = 0; y < h; ++y) {
    // y counts from the top as in room_, while both outputs are stored bottom-up, so y = 0 goes to
    // their last row.
    uint8_t* out = &bgr[size_t(h - 1 - y) * w * 3];
    uint8_t* tr = &truth[size_t(h - 1 - y) * w];
    const uint8_t* room = &room_[size_t(y) * w * 3];
    for (int x = 0; x < w; ++x) {
      double c[3] = {double(room[x * 3]), double(room[x * 3 + 1]), double(room[x * 3 + 2])};
      if (present) {
        const double hx = (x - headX) / headRx, hy = (y - headY) / headRy;
        const double bx = (x - cx) / bodyRx, by = (y - bodyY) / bodyRy;
        const bool head = hx * hx + hy * hy < 1;
        const bool body = bx * bx + by * by < 1;
        const bool neck = std::abs(x - cx) < neckHalf && y > neckTop && y < bodyY;
        if (head || neck) {
          // Skin, shaded from the left; hair over the top of the head.
          const double shade = 1 - 0.15 * hx;
          c[0] = 120 * shade, c[1] = 150 * shade, c[2] = 205 * shade;
          if (head && hy < -0.45) c[0] = 40, c[1] = 45, c[2] = 60;
        } else if (body) {
          // A striped shirt.
          const bool stripe = (y / int(std::max(1.0, 18 * scale))) % 2 == 0;
          // The stripe is at least one pixel high, which keeps the division valid in very small
          // pictures.
          c[0] = stripe ? 150 : 110, c[1] = stripe ? 80 : 60, c[2] = stripe ? 50 : 35;
        }
        if (head || neck || body) tr[x] = 1;
      }
      for (int k = 0; k < 3; ++k) {
        // One xorshift step for each channel of each pixel, figure or not, so the noise sequence
        // does not depend on what is drawn. The state must not be zero, or it would stay zero.
        random_ ^= random_ << 13, random_ ^= random_ >> 7, random_ ^= random_ << 17;
        const double v = c[k] * gain[k] + sigma * gauss_[random_ & 0xFFFF];
        // Adding 0.5 rounds to the nearest level, and the clamp comes before the cast because a
        // value outside 0..255 does not fit the byte.
        out[x * 3 + k] = uint8_t(std::clamp(v + 0.5, 0.0, 255.0));
      }
    }
  }
}

}  // namespace lumiflic::bench
