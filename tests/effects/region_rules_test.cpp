// The region rules that every colour and relief effect keeps, run through the mode
// table as the tick runs them.
#include <gtest/gtest.h>

#include <vector>

#include "effects/effects.h"
#include "picture_helpers.h"
#include "pipeline/frame_cycle.h"

namespace lumiflic {
namespace {

using testing::Bgr;
using testing::Bytes;
using testing::FrameOf;
using testing::Gray;
using testing::PixelAt;
using testing::StoreWithFrame;

// The weights add up to 100, so the result stays within 0 to 255 and a gray pixel keeps its level.
// Division truncates: the camera pixel (10, 20, 30) gives (900 + 1180 + 110) / 100 = 21.
uint8_t Level(Bgr p) {
  return static_cast<uint8_t>((30 * p.r + 59 * p.g + 11 * p.b) / 100);
}

// One run of an effect: the mode picks the table entry, the state carries its keys or strengths,
// and pixel decides which checks apply. A null pixel means that the result depends on neighbours,
// so no function of a single pixel can predict it.
struct EffectCase {
  const char* name;
  EffectMode mode;
  EffectState state;
  // The region pixel made from a camera pixel, or nullptr for the relief effects,
  // which also smooth current.
  Bgr (*pixel)(Bgr);
};

// Keys left at 0 count as up, so WithKeys(1, 1, 0) keeps green and red and clears blue.
EffectState WithKeys(int32_t r, int32_t g, int32_t b) {
  EffectState s;
  s.redKeyDown = r;
  s.greenKeyDown = g;
  s.blueKeyDown = b;
  return s;
}

EffectState WithStrengths(int8_t woodcut, int8_t engrave) {
  EffectState s;
  s.woodcutStrength = woodcut;
  s.engraveStrength = engrave;
  return s;
}

// The lambdas capture nothing, which lets them convert to the plain function pointer in
// EffectCase. Bgr lists blue first, so {p.b, p.r, p.g} swaps green with red, and {p.r, p.g, p.b}
// swaps blue with red.
const EffectCase kCases[] = {
    {"sepia",
     EffectMode::kSepia,
     {},
     [](Bgr p) {
       const int g = Level(p);
       return Bgr{uint8_t(g * 145 / 255), uint8_t(g * 200 / 255), uint8_t(g * 240 / 255)};
     }},
    {"negative",
     EffectMode::kNegative,
     {},
     [](Bgr p) {
       return Bgr{uint8_t(255 - p.b), uint8_t(255 - p.g), uint8_t(255 - p.r)};
     }},
    {"green",
     EffectMode::kGreen,
     {},
     [](Bgr p) {
       return Bgr{p.b, p.r, p.g};
     }},
    {"blue",
     EffectMode::kBlue,
     {},
     [](Bgr p) {
       return Bgr{p.r, p.g, p.b};
     }},
    {"colour switch, no key", EffectMode::kColourSwitch, {}, [](Bgr p) { return Gray(Level(p)); }},
    {"colour switch, R and G", EffectMode::kColourSwitch, WithKeys(1, 1, 0),
     [](Bgr p) {
       return Bgr{0, p.g, p.r};
     }},
    {"woodcut", EffectMode::kWoodcut, WithStrengths(3, 1), nullptr},
    {"woodcut, strength 5", EffectMode::kWoodcut, WithStrengths(5, 1), nullptr},
    {"engraving", EffectMode::kEngraving, WithStrengths(3, 1), nullptr},
    {"engraving, strength 5", EffectMode::kEngraving, WithStrengths(3, 5), nullptr},
};

// Width and height differ, so a mix-up of x and y or of the row length shows up.
constexpr int kW = 7, kH = 5;

// Blue is different at every pixel, since 7 * y stays below the column step of 30, so a pixel
// taken from the wrong place is noticed. The casts wrap modulo 256: red at (6, 4) is 180 + 124 =
// 304, stored as 48.
std::vector<uint8_t> Camera() {
  return FrameOf(kW, kH, [](int x, int y) {
    return Bgr{uint8_t(30 * x + 7 * y), uint8_t(250 - 40 * y + x), uint8_t(x * x * 5 + y * 31)};
  });
}

// The mode's numeric value is the index into the table, so the table must keep the order of the
// enum. The effect gets a copy of the state, and nothing it changes there can reach the next run
// of the same case.
void Apply(const EffectCase& c, FrameStore& s) {
  EffectState state = c.state;
  kEffectTable[static_cast<size_t>(c.mode)].apply(s, state);
}

std::string Describe(const Region& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
         "," + std::to_string(r.bottom);
}

TEST(RegionRules, DefaultRegionLeavesTheRightColumnAndBottomRowAlone) {
  const auto frame = Camera();
  for (const EffectCase& c : kCases) {
    FrameStore s;
    StoreWithFrame(s, kW, kH, frame);
    // Right and bottom are exclusive: region (0, 0, 6, 4) covers columns 0 to 5 and rows 0 to 3,
    // which leaves column 6 and row 4 as the camera sent them.
    ASSERT_EQ(s.region, (Region{0, 0, kW - 1, kH - 1}));
    FrameStore camera;
    StoreWithFrame(camera, kW, kH, frame);
    Apply(c, s);
    for (int y = 0; y < kH; ++y) {
      EXPECT_EQ(PixelAt(s, s.output, kW - 1, y), PixelAt(camera, camera.current, kW - 1, y))
          << c.name << " row " << y;
    }
    for (int x = 0; x < kW; ++x) {
      EXPECT_EQ(PixelAt(s, s.output, x, kH - 1), PixelAt(camera, camera.current, x, kH - 1))
          << c.name << " column " << x;
    }
    // The bottom picture row is the first row of the buffer.
    EXPECT_TRUE(std::equal(frame.begin(), frame.begin() + ptrdiff_t{kW} * 3, s.output.data()))
        << c.name;
    // Without this check an effect that did nothing at all would pass the test.
    EXPECT_NE(Bytes(s.output), frame) << c.name << " changed nothing";
  }
}

TEST(RegionRules, EmptyRegionWritesNothing) {
  const auto frame = Camera();
  // Besides zero width and zero height, the list holds inverted regions: (5, 1, 2, 4) has left
  // beyond right and (0, 4, 7, 1) has top beyond bottom. Both must count as empty.
  for (const Region& r : {Region{3, 0, 3, kH}, Region{0, 2, kW, 2}, Region{5, 1, 2, 4},
                          Region{0, 4, kW, 1}, Region{kW, kH, kW, kH}, Region{}}) {
    for (const EffectCase& c : kCases) {
      FrameStore s;
      StoreWithFrame(s, kW, kH, frame);
      // The region is set after StoreWithFrame, because configuring the store puts the default
      // region in place.
      s.region = r;
      Apply(c, s);
      EXPECT_EQ(Bytes(s.output), frame) << c.name << " " << Describe(r);
      EXPECT_EQ(Bytes(s.current), frame) << c.name << " " << Describe(r);
    }
  }
}

// Regions against every edge of the picture: the colour effects change exactly the
// region's pixels of output and never current; the relief effects change output and
// current in the region's interior only.
TEST(RegionRules, EffectsChangeTheirPixelsOnly) {
  const auto frame = Camera();
  // The one-column, one-row and one-pixel regions have no interior, so a relief effect must leave
  // the whole picture as it was. Region (2, 1, 5, 4) has exactly one interior pixel, (3, 2).
  const Region regions[] = {{0, 0, kW, kH}, {0, 0, kW - 1, kH - 1}, {2, 1, 5, 4}, {6, 0, 7, 5},
                            {0, 4, 7, 5},   {0, 0, 1, 1},           {1, 2, 7, 5}};
  for (const Region& r : regions) {
    for (const EffectCase& c : kCases) {
      FrameStore s;
      StoreWithFrame(s, kW, kH, frame);
      s.region = r;
      Apply(c, s);
      FrameStore camera;
      StoreWithFrame(camera, kW, kH, frame);
      if (c.pixel != nullptr) {
        EXPECT_EQ(Bytes(s.current), frame) << c.name << " " << Describe(r);
      }
      for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
          const Bgr in = PixelAt(camera, camera.current, x, y);
          const bool inside = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
          // The interior is the region less one pixel on each side, so that all eight neighbours
          // of an interior pixel lie in the region too.
          const bool interior = x > r.left && x < r.right - 1 && y > r.top && y < r.bottom - 1;
          if (c.pixel != nullptr) {
            ASSERT_EQ(PixelAt(s, s.output, x, y), inside ? c.pixel(in) : in)
                << c.name << " " << Describe(r) << " at " << x << "," << y;
          } else if (!interior) {
            ASSERT_EQ(PixelAt(s, s.output, x, y), in)
                << c.name << " " << Describe(r) << " at " << x << "," << y;
            ASSERT_EQ(PixelAt(s, s.current, x, y), in)
                << c.name << " " << Describe(r) << " at " << x << "," << y;
          }
        }
      }
    }
  }
}

// One tick of each mode through the mode table, on a uniform 4 x 4 camera picture:
// the default region (0, 0, 3, 3) has the single interior pixel (1, 1).
TEST(RegionRules, EachModeRunsThroughTheTick) {
  const Bgr camera{10, 20, 30};
  // The value inside is expected at (0, 0) and (2, 2), which belong to the region but not to its
  // interior. The relief effects therefore show the camera pixel there, while a colour effect
  // gives the same value at all three places.
  struct Case {
    EffectMode mode;
    Bgr inside, interior;
  };
  const Case cases[] = {
      {EffectMode::kSepia, {11, 16, 19}, {11, 16, 19}},
      {EffectMode::kNegative, {245, 235, 225}, {245, 235, 225}},
      {EffectMode::kGreen, {10, 30, 20}, {10, 30, 20}},
      {EffectMode::kBlue, {30, 20, 10}, {30, 20, 10}},
      {EffectMode::kColourSwitch, Gray(21), Gray(21)},
      {EffectMode::kWoodcut, camera, Gray(0)},
      {EffectMode::kEngraving, camera, Gray(127)},
  };
  for (const Case& c : cases) {
    FrameStore s;
    testing::ConfigureBgr(s, 4, 4);
    testing::RecordingCalls calls(s);
    const auto frame = FrameOf(4, 4, [&](int, int) { return camera; });
    // The frame is queued before the tick instead of being stored directly, so the tick itself has
    // to bring it in before the effect runs.
    calls.QueueFrame(frame);
    EffectState state;
    state.mode = c.mode;
    RunFrameTick(s, state, calls, kEffectTable);
    const int m = static_cast<int>(c.mode);
    EXPECT_EQ(PixelAt(s, s.output, 0, 0), c.inside) << m;
    EXPECT_EQ(PixelAt(s, s.output, 2, 2), c.inside) << m;
    EXPECT_EQ(PixelAt(s, s.output, 1, 1), c.interior) << m;
    EXPECT_EQ(PixelAt(s, s.output, 3, 3), camera) << m;
    // The newest history entry must hold the finished picture, with the effect applied, and not
    // the camera frame.
    EXPECT_EQ(Bytes(s.history[0]), Bytes(s.output)) << m;
  }
}

}  // namespace
}  // namespace lumiflic
