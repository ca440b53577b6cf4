/*
 * Makes repeatable synthetic camera pictures. Each pixel's colour is computed from its position
 * alone, then noise from a seeded generator is added and the result clamped to a byte. The YUY2
 * variant converts the finished BGR picture, so equal sizes and seeds show the same scene in both
 * formats.
 */
#include "scene.h"

#include <algorithm>
#include <cstddef>

namespace lumiflic::bench {

namespace {

struct Rgb {
  int r, g, b;
};

int Clamp255(int v) {
  return std::clamp(v, 0, 255);
}

// Top-down picture colour at (x, y) before noise.
Rgb SceneColour(int x, int y, int width, int height) {
  // Sky-to-floor gradient with a horizontal tint.
  Rgb c{40 + 150 * x / width, 60 + 120 * y / height, 200 - 140 * y / height};
  // A few hard-edged objects: rectangles, a disc and diagonal stripes.
  const int w = width, h = height;
  if (x > w / 10 && x < w / 3 && y > h / 5 && y < h / 2) c = {220, 40, 30};
  if (x > w / 2 && x < w * 4 / 5 && y > h / 2 && y < h * 9 / 10) c = {30, 170, 60};
  const int dx = x - w * 2 / 3, dy = y - h / 4, rad = h / 6;
  // Later shapes overwrite earlier ones, and the stripes below darken whatever is there to a
  // third.
  if (dx * dx + dy * dy < rad * rad) c = {250, 240, 210};
  if (y > h * 2 / 3 && ((x + y) / 12) % 2 == 0) c = {c.r / 3, c.g / 3, c.b / 3};
  return c;
}

}  // namespace

std::vector<uint8_t> MakeSceneBgr(int width, int height, unsigned seed) {
  std::vector<uint8_t> bgr(static_cast<size_t>(width) * height * 3);
  uint32_t noise = seed * 2654435761u;
  for (int y = 0; y < height; ++y) {
    // y counts from the top but rows are stored bottom-up: in a 720-row picture, y = 0 goes to row
    // 719.
    uint8_t* row = &bgr[static_cast<size_t>(height - 1 - y) * width * 3];
    for (int x = 0; x < width; ++x) {
      const Rgb c = SceneColour(x, y, width, height);
      noise = noise * 1664525u + 1013904223u;
      // The top byte modulo 9 gives 0 to 8, so n runs from -4 to 4. One n shifts all three
      // channels, which changes brightness rather than hue.
      const int n = static_cast<int>((noise >> 24) % 9) - 4;  // sensor noise, +-4
      row[3 * x + 0] = static_cast<uint8_t>(Clamp255(c.b + n));
      row[3 * x + 1] = static_cast<uint8_t>(Clamp255(c.g + n));
      row[3 * x + 2] = static_cast<uint8_t>(Clamp255(c.r + n));
    }
  }
  return bgr;
}

std::vector<uint8_t> MakeSceneYuy2(int width, int height, unsigned seed) {
  const std::vector<uint8_t> bgr = MakeSceneBgr(width, height, seed);
  std::vector<uint8_t> yuy2(static_cast<size_t>(width) * height * 2);
  for (int y = 0; y < height; ++y) {
    const uint8_t* src = &bgr[static_cast<size_t>(height - 1 - y) * width * 3];
    uint8_t* dst = &yuy2[static_cast<size_t>(y) * width * 2];
    // Two pixels share one U and one V, so pixels are taken in pairs.
    for (int x = 0; x + 1 < width; x += 2) {
      int luma[2], cb = 0, cr = 0;
      for (int i = 0; i < 2; ++i) {
        const int b = src[3 * (x + i)], g = src[3 * (x + i) + 1], r = src[3 * (x + i) + 2];
        // The weights add up to 256, so white (255, 255, 255) stays 255 after the shift.
        luma[i] = (77 * r + 150 * g + 29 * b) >> 8;
        cb += b - luma[i];
        cr += r - luma[i];
      }
      dst[2 * x + 0] = static_cast<uint8_t>(luma[0]);
      // cb sums two pixels, so dividing by 2000 both averages them and applies the factor 0.564.
      // Two pure blue pixels have luma 28 and cb 454, giving 128 + 128 = 256, which the clamp
      // brings to 255.
      dst[2 * x + 1] = static_cast<uint8_t>(Clamp255(128 + cb * 564 / 2000));
      dst[2 * x + 2] = static_cast<uint8_t>(luma[1]);
      dst[2 * x + 3] = static_cast<uint8_t>(Clamp255(128 + cr * 713 / 2000));
    }
  }
  return yuy2;
}

}  // namespace lumiflic::bench
