/*
 * Checks the colour effects pixel by pixel against fixed results, on tiny pictures whose every
 * pixel can be worked out by hand. The single-pixel tests go through one helper, which runs an
 * effect on a 2 x 2 picture, checks that the three pixels outside the region kept their value and
 * returns the one inside. The remaining tests build their own store, because they need current and
 * output to differ, or a separate destination. Colours are written blue, green, red throughout.
 */
#include "effects/colour.h"

#include <gtest/gtest.h>

#include <functional>

#include "picture_helpers.h"

namespace lumiflic {
namespace {

using testing::Bgr;
using testing::FrameOf;
using testing::Gray;
using testing::PixelAt;
using testing::SetPixel;
using testing::StoreWithFrame;

// The values fit weights of 0.30 red, 0.59 green and 0.11 blue with the fraction cut off: {10, 20,
// 30} gives 1.1 + 11.8 + 9 = 21.9, hence 21, and {1, 1, 0} gives 0.7, hence 0.
TEST(GrayLevel, PinnedValues) {
  struct Case {
    Bgr in;
    uint8_t gray;
  };
  for (Case c : {Case{{0, 0, 255}, 76}, Case{{0, 255, 0}, 150}, Case{{255, 0, 0}, 28},
                 Case{{10, 20, 30}, 21}, Case{{100, 150, 200}, 159}, Case{{255, 255, 255}, 255},
                 Case{{7, 7, 7}, 7}, Case{{0, 0, 0}, 0}, Case{{1, 1, 0}, 0}}) {
    EXPECT_EQ(GrayLevel(c.in.b, c.in.g, c.in.r), c.gray) << c.in;
  }
}

TEST(GrayLevel, EqualChannelsGiveThemselvesBack) {
  // Cutting the fraction could drop a level by one wherever the weighted sum lands just short, so
  // all 256 are tried. The counter is an int because a uint8_t would wrap at 255 and never end the
  // loop.
  for (int v = 0; v < 256; ++v) {
    const auto u = static_cast<uint8_t>(v);
    EXPECT_EQ(GrayLevel(u, u, u), u);
  }
}

using ColourEffect = std::function<void(FrameStore&)>;

// A 2 x 2 picture of `in` with the default region (0, 0, 1, 1): only the top-left
// pixel (the last one in the bottom-up buffer) is inside it.
Bgr TopLeftAfter(const ColourEffect& effect, Bgr in) {
  FrameStore s;
  StoreWithFrame(s, 2, 2, FrameOf(2, 2, [&](int, int) { return in; }));
  effect(s);
  for (auto [x, y] : {std::pair{1, 0}, std::pair{0, 1}, std::pair{1, 1}}) {
    EXPECT_EQ(PixelAt(s, s.output, x, y), in) << "outside the region at " << x << "," << y;
  }
  return PixelAt(s, s.output, 0, 0);
}

struct PixelCase {
  const char* effect;
  ColourEffect apply;
  Bgr in;
  Bgr out;
};

TEST(ColourEffects, PinnedPixels) {
  const ColourEffect sepia = ApplySepia, negative = ApplyNegative, green = ApplyGreen,
                     blue = ApplyBlue;
  // The sepia rows fit the gray level scaled by 145, 200 and 240 over 255, cut to whole numbers:
  // pure red has gray 76, giving 43, 59 and 71. Negative takes each channel from 255, green swaps
  // green with red, and blue swaps blue with red.
  const PixelCase cases[] = {
      {"sepia", sepia, {255, 255, 255}, {145, 200, 240}},
      {"sepia", sepia, {128, 128, 128}, {72, 100, 120}},
      {"sepia", sepia, {0, 0, 255}, {43, 59, 71}},
      {"sepia", sepia, {10, 20, 30}, {11, 16, 19}},
      {"sepia", sepia, {2, 2, 2}, {1, 1, 1}},
      {"sepia", sepia, {1, 1, 1}, {0, 0, 0}},
      {"sepia", sepia, {0, 0, 0}, {0, 0, 0}},
      {"negative", negative, {0, 128, 255}, {255, 127, 0}},
      {"negative", negative, {10, 20, 30}, {245, 235, 225}},
      {"negative", negative, {255, 255, 255}, {0, 0, 0}},
      {"green", green, {10, 20, 30}, {10, 30, 20}},
      {"green", green, {255, 0, 0}, {255, 0, 0}},
      {"green", green, {0, 0, 255}, {0, 255, 0}},
      {"blue", blue, {10, 20, 30}, {30, 20, 10}},
      {"blue", blue, {0, 255, 0}, {0, 255, 0}},
      {"blue", blue, {0, 0, 255}, {255, 0, 0}},
  };
  for (const PixelCase& c : cases) {
    EXPECT_EQ(TopLeftAfter(c.apply, c.in), c.out) << c.effect << " of " << c.in;
  }
}

TEST(ColourSwitch, EveryKeyCombination) {
  struct Case {
    bool r, g, b;
    Bgr from102030;
    Bgr from20010050;
  };
  // A held key keeps its channel and the others go to 0. With no key held the pixel turns gray:
  // {200, 100, 50} gives 22 + 59 + 15 = 96.
  const Case cases[] = {
      {false, false, false, Gray(21), Gray(96)},
      {true, false, false, {0, 0, 30}, {0, 0, 50}},
      {false, true, false, {0, 20, 0}, {0, 100, 0}},
      {false, false, true, {10, 0, 0}, {200, 0, 0}},
      {true, true, false, {0, 20, 30}, {0, 100, 50}},
      {true, false, true, {10, 0, 30}, {200, 0, 50}},
      {false, true, true, {10, 20, 0}, {200, 100, 0}},
      {true, true, true, {10, 20, 30}, {200, 100, 50}},
  };
  for (const Case& c : cases) {
    EffectState keys;
    // Any non-zero flag counts as held.
    keys.redKeyDown = c.r ? 1 : 0;
    keys.greenKeyDown = c.g ? 7 : 0;
    keys.blueKeyDown = c.b ? -1 : 0;
    const ColourEffect effect = [&](FrameStore& s) { ApplyColourSwitch(s, keys); };
    EXPECT_EQ(TopLeftAfter(effect, {10, 20, 30}), c.from102030) << c.r << c.g << c.b;
    EXPECT_EQ(TopLeftAfter(effect, {200, 100, 50}), c.from20010050) << c.r << c.g << c.b;
  }
}

// A held key masks output as it stands, so a tick without a new frame masks the
// previous output once more; with no key held the gray comes from current.
TEST(ColourSwitch, KeysMaskOutputInPlaceAndGrayReadsCurrent) {
  FrameStore s;
  StoreWithFrame(s, 2, 2, FrameOf(2, 2, [](int, int) { return Bgr{10, 20, 30}; }));
  // Output now differs from current inside the region, so the result shows which buffer was read:
  // masking current would give {10, 0, 30}.
  SetPixel(s, s.output, 0, 0, {200, 100, 50});
  EffectState state;
  state.redKeyDown = 1;
  state.blueKeyDown = 1;
  ApplyColourSwitch(s, state);
  EXPECT_EQ(PixelAt(s, s.output, 0, 0), (Bgr{200, 0, 50}));

  // Output still holds {200, 0, 50}, whose gray would be 37, so 21 can only come from current.
  state = EffectState{};
  ApplyColourSwitch(s, state);
  EXPECT_EQ(PixelAt(s, s.output, 0, 0), Gray(21));
}

TEST(GrayRegion, WritesTheRegionOfTheDestinationOnly) {
  FrameStore s;
  const auto frame = FrameOf(4, 3, [](int x, int y) {
    return Bgr{uint8_t(10 * x), uint8_t(20 * y), uint8_t(40 + x + y)};
  });
  StoreWithFrame(s, 4, 3, frame);
  // Right and bottom are exclusive: columns 1 and 2 of rows 1 and 2 are inside, leaving row 0 and
  // columns 0 and 3 to show any stray write.
  s.region = Region{1, 1, 3, 3};
  PictureBuffer dst;
  ASSERT_TRUE(dst.Allocate(s.PictureBytes()));
  GrayRegion(s, s.current, dst);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 4; ++x) {
      const Bgr in = PixelAt(s, s.current, x, y);
      const bool inside = x >= 1 && x < 3 && y >= 1;
      // Outside the region the expected 0 is what the newly allocated buffer held, so this also
      // relies on Allocate giving zeroed memory.
      EXPECT_EQ(PixelAt(s, dst, x, y), inside ? Gray(GrayLevel(in.b, in.g, in.r)) : Gray(0))
          << x << "," << y;
    }
  }
  EXPECT_EQ(testing::Bytes(s.current), frame);
}

}  // namespace
}  // namespace lumiflic
