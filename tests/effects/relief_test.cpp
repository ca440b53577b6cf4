/*
 * Checks the smoothing step, the two relief effects built on it and the strength steps.
 * SmoothRegion replaces each interior pixel of the region with the mean of its eight neighbours
 * and leaves the same picture in output and current. Woodcut and engraving then work on gray
 * levels of that smoothed picture and write their gray result to output alone, so current still
 * holds the smoothed one. Worked examples and single-pixel kernel cases pin the arithmetic, and a
 * slow model written in the test checks whole pictures against it.
 */
#include "effects/relief.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <vector>

#include "effects/colour.h"
#include "picture_helpers.h"

namespace lumiflic {
namespace {

using testing::Bgr;
using testing::Bytes;
using testing::FrameOf;
using testing::Gray;
using testing::PixelAt;
using testing::SetPixel;
using testing::StoreWithFrame;

using GrayRows = std::vector<std::array<int, 5>>;

// The gray levels of picture rows, one value in all three channels.
std::vector<uint8_t> GrayFrame(const GrayRows& rows) {
  return FrameOf(5, static_cast<int>(rows.size()),
                 [&](int x, int y) { return Gray(static_cast<uint8_t>(rows[y][x])); });
}

// Works only for stores 5 pixels wide, the row length of GrayRows. A pixel whose channels differ
// is reported with EXPECT, since a fatal ASSERT cannot be used in a function that returns a value.
GrayRows LevelsOf(const FrameStore& s, const PictureBuffer& p) {
  GrayRows rows(s.height);
  for (int y = 0; y < s.height; ++y) {
    for (int x = 0; x < 5; ++x) {
      const Bgr v = PixelAt(s, p, x, y);
      EXPECT_TRUE(v.b == v.g && v.g == v.r) << x << "," << y << " " << v;
      rows[y][x] = v.b;
    }
  }
  return rows;
}

const GrayRows kExampleFrame(5, {40, 40, 200, 200, 200});
// In column 1 the neighbours are five of 40 and three of 200: 800 / 8 = 100. In column 2 they are
// three of 40 and five of 200: 1120 / 8 = 140. The second value needs the original 40 to its left,
// not the 100 just computed, so smoothing must not read its own results.
const GrayRows kExampleSmoothed = {{40, 40, 200, 200, 200},
                                   {40, 100, 140, 200, 200},
                                   {40, 100, 140, 200, 200},
                                   {40, 100, 140, 200, 200},
                                   {40, 40, 200, 200, 200}};

TEST(SmoothRegion, WorkedExample) {
  FrameStore s;
  StoreWithFrame(s, 5, 5, GrayFrame(kExampleFrame));
  // The default region would leave out the last column and row; this one makes columns and rows 1
  // to 3 the interior.
  s.region = Region{0, 0, 5, 5};
  SmoothRegion(s);
  EXPECT_EQ(LevelsOf(s, s.output), kExampleSmoothed);
  EXPECT_EQ(LevelsOf(s, s.current), kExampleSmoothed);
}

TEST(Relief, WorkedExample) {
  struct Case {
    const char* name;
    void (*apply)(FrameStore&, int8_t);
    int8_t strength;
    GrayRows output;
  };
  // Woodcut at the centre of column 1: the smoothed neighbours sum to 740, less 8 * 100 gives -60,
  // and times 3 the magnitude is 180. Engraving subtracts the left column from the right and adds
  // 127: at (3, 1) that is 600 - (200 + 140 + 140) + 127 = 247, where the 200 comes from the
  // unsmoothed top row.
  const Case cases[] = {
      {"woodcut",
       ApplyWoodcut,
       3,
       {{40, 40, 200, 200, 200},
        {40, 180, 180, 255, 200},
        {40, 180, 180, 255, 200},
        {40, 180, 180, 255, 200},
        {40, 40, 200, 200, 200}}},
      {"engraving",
       ApplyEngraving,
       1,
       {{40, 40, 200, 200, 200},
        {40, 255, 255, 247, 200},
        {40, 255, 255, 255, 200},
        {40, 255, 255, 247, 200},
        {40, 40, 200, 200, 200}}},
  };
  for (const Case& c : cases) {
    FrameStore s;
    StoreWithFrame(s, 5, 5, GrayFrame(kExampleFrame));
    s.region = Region{0, 0, 5, 5};
    c.apply(s, c.strength);
    EXPECT_EQ(LevelsOf(s, s.output), c.output) << c.name;
    // current keeps the smoothed picture until the next frame.
    EXPECT_EQ(LevelsOf(s, s.current), kExampleSmoothed) << c.name;
  }
}

// Blue sums to 361, and 361 / 8 truncates to 45. Green sums to 2040, which must not wrap in a byte
// on its way to 255.
TEST(SmoothRegion, EachChannelIsTheMeanOfItsEightNeighboursAlone) {
  // Neighbours in reading order around the centre of a 3 x 3 region.
  const int blue[8] = {10, 20, 30, 40, 50, 60, 70, 81};
  // The centre must have no influence: were it counted as a ninth value, a centre of 0 would turn
  // blue into 361 / 9 = 40.
  for (uint8_t centre : {0, 45, 255}) {
    std::vector<Bgr> pic(9);
    for (int i = 0, n = 0; i < 9; ++i) {
      // n advances only for the neighbours, so the eight blue values skip the centre at index 4.
      pic[i] = i == 4 ? Bgr{centre, centre, centre}
                      : Bgr{static_cast<uint8_t>(blue[n++]), 255, static_cast<uint8_t>(i)};
    }
    FrameStore s;
    StoreWithFrame(s, 3, 3, FrameOf(3, 3, [&](int x, int y) { return pic[y * 3 + x]; }));
    s.region = Region{0, 0, 3, 3};
    SmoothRegion(s);
    // Red neighbours 0,1,2,3,5,6,7,8 sum to 32.
    EXPECT_EQ(PixelAt(s, s.output, 1, 1), (Bgr{45, 255, 4})) << int{centre};
  }
}

// The kernels on one interior pixel: three gray rows of three pixels.
uint8_t KernelOnce(decltype(&WoodcutRow) row, int8_t strength, const std::array<int, 9>& levels) {
  uint8_t rows[3][9];
  for (int i = 0; i < 9; ++i) {
    for (int ch = 0; ch < 3; ++ch) rows[i / 3][(i % 3) * 3 + ch] = static_cast<uint8_t>(levels[i]);
  }
  // Three different starting values make the equality check below fail if the kernel leaves dst
  // unwritten.
  uint8_t dst[3] = {1, 2, 3};
  // The pointers address the middle pixel of each row, as the kernel also reads the pixel before
  // and the one after; 1 is the number of pixels to produce.
  row(rows[0] + 3, rows[1] + 3, rows[2] + 3, dst, 1, strength);
  EXPECT_TRUE(dst[0] == dst[1] && dst[1] == dst[2]);
  return dst[0];
}

TEST(WoodcutRow, KernelCases) {
  struct Case {
    int8_t strength;
    int centre, neighbours;
    uint8_t out;
  };
  // With equal neighbours the result is strength * 8 * |neighbour - centre|, capped at 255.
  // Strength 3 with 100 against 90 gives 240, and so does 50 against 60, as the sign is dropped.
  // Strength 5 with 0 against 255 reaches 10200 before the cap, far beyond a byte.
  for (Case c :
       {Case{3, 100, 90, 240}, Case{3, 50, 60, 240}, Case{3, 50, 80, 255}, Case{3, 100, 60, 255},
        Case{5, 0, 255, 255}, Case{5, 255, 0, 255}, Case{1, 77, 77, 0}, Case{1, 10, 11, 8}}) {
    const int n = c.neighbours;
    EXPECT_EQ(KernelOnce(WoodcutRow, c.strength, {n, n, n, n, c.centre, n, n, n, n}), c.out)
        << int{c.strength} << " " << c.centre << "/" << n;
  }
}

TEST(EngravingRow, KernelCases) {
  struct Case {
    int8_t strength;
    std::array<int, 3> left, right;
    uint8_t out;
  };
  // The result is strength * (right sum - left sum) + 127, clamped to 0..255. Right 330 against
  // left 300 gives 157. At strength 5, left 300 against right 270 gives -150 + 127 = -23, clamped
  // to 0. The middle row weighs no more than the others: a lone 1 there at strength 2 gives 129.
  const Case cases[] = {
      {1, {100, 100, 100}, {110, 110, 110}, 157}, {1, {10, 20, 30}, {100, 110, 120}, 255},
      {1, {200, 200, 200}, {0, 0, 0}, 0},         {5, {100, 100, 100}, {90, 90, 90}, 0},
      {1, {50, 60, 70}, {50, 60, 70}, 127},       {2, {0, 0, 0}, {0, 1, 0}, 129},
      {5, {255, 255, 255}, {0, 0, 0}, 0},         {5, {0, 0, 0}, {255, 255, 255}, 255},
  };
  for (const Case& c : cases) {
    // The centre column does not count, whatever it holds.
    for (int mid : {0, 255}) {
      const std::array<int, 9> levels = {c.left[0],  mid,       c.right[0], c.left[1], mid,
                                         c.right[1], c.left[2], mid,        c.right[2]};
      EXPECT_EQ(KernelOnce(EngravingRow, c.strength, levels), c.out)
          << int{c.strength} << " " << c.left[0] << ".." << c.right[0];
    }
  }
}

TEST(Relief, UniformRegionGivesFlatValuesAtAnyStrength) {
  for (uint8_t v : {0, 77, 255}) {
    for (int8_t strength = 1; strength <= 5; ++strength) {
      // On equal levels the weights of both kernels cancel, so strength multiplies zero: woodcut
      // stays 0 and engraving stays at its offset of 127.
      for (auto [apply, flat] : {std::pair{&ApplyWoodcut, 0}, std::pair{&ApplyEngraving, 127}}) {
        FrameStore s;
        // Default region (0, 0, 5, 4): interior columns 1..3, rows 1..2.
        StoreWithFrame(s, 6, 5, FrameOf(6, 5, [&](int, int) { return Gray(v); }));
        apply(s, strength);
        for (int y = 0; y < 5; ++y) {
          for (int x = 0; x < 6; ++x) {
            const bool interior = x >= 1 && x <= 3 && y >= 1 && y <= 2;
            EXPECT_EQ(PixelAt(s, s.output, x, y), Gray(interior ? flat : v))
                << int{v} << " strength " << int{strength} << " at " << x << "," << y;
          }
        }
      }
    }
  }
}

// A region less than 3 pixels wide or high has no interior: nothing is smoothed or
// replaced anywhere, wherever it lies.
TEST(Relief, RegionsNarrowerThanThreeShowThePlainPicture) {
  const int w = 6, h = 5;
  const auto frame = FrameOf(w, h, [](int x, int y) {
    return Bgr{uint8_t(37 * x + 11 * y), uint8_t(200 - 19 * y), uint8_t(x * y * 9)};
  });
  // One side below 3 is enough to remove the interior: (1, 1, 3, 4) is 2 wide and 3 high, (3, 2,
  // 6, 4) is 3 wide and 2 high.
  const Region regions[] = {{0, 0, 1, 5}, {0, 0, 2, 5}, {4, 0, 6, 5}, {5, 0, 6, 5},
                            {0, 0, 6, 1}, {0, 0, 6, 2}, {0, 3, 6, 5}, {2, 4, 6, 5},
                            {0, 0, 2, 2}, {4, 3, 6, 5}, {1, 1, 3, 4}, {3, 2, 6, 4}};
  for (const Region& r : regions) {
    // The unary plus turns each lambda into a function pointer, giving the list one common element
    // type.
    for (auto apply :
         {+[](FrameStore& s) { SmoothRegion(s); }, +[](FrameStore& s) { ApplyWoodcut(s, 5); },
          +[](FrameStore& s) { ApplyEngraving(s, 5); }}) {
      FrameStore s;
      StoreWithFrame(s, w, h, frame);
      s.region = r;
      apply(s);
      EXPECT_EQ(Bytes(s.output), frame)
          << r.left << "," << r.top << "," << r.right << "," << r.bottom;
      EXPECT_EQ(Bytes(s.current), frame);
    }
  }
}

TEST(SmoothRegion, CopiesOutputOverCurrentEvenWithoutAnInterior) {
  FrameStore s;
  StoreWithFrame(s, 4, 4, FrameOf(4, 4, [](int x, int y) { return Gray(uint8_t(x + 4 * y)); }));
  // Output now differs from current at a pixel outside both regions, so the copy has to cover the
  // whole picture and not just the region.
  SetPixel(s, s.output, 3, 3, {1, 2, 3});
  for (Region r : {Region{0, 0, 2, 4}, Region{1, 1, 1, 1}}) {
    s.region = r;
    SmoothRegion(s);
    EXPECT_EQ(Bytes(s.current), Bytes(s.output));
    EXPECT_EQ(PixelAt(s, s.current, 3, 3), (Bgr{1, 2, 3}));
  }
}

// The whole procedure, written out pixel by pixel on top-down pictures, against the
// effects on noisy pictures and regions in every corner.
TEST(Relief, MatchesAPixelByPixelModelOnAnyRegion) {
  const int w = 9, h = 7;
  std::vector<Bgr> pic(size_t{w} * h);
  // A fixed seed gives the same noise on every run. The generator relies on unsigned arithmetic
  // wrapping, and each byte is taken from bits 16 to 23.
  uint32_t seed = 12345;
  for (Bgr& p : pic) {
    auto next = [&] { return static_cast<uint8_t>((seed = seed * 1103515245 + 12345) >> 16); };
    p = Bgr{next(), next(), next()};
  }
  // Some flat patches, so that not every value clamps.
  for (int x = 0; x < 4; ++x) {
    // The patch is a gentle ramp that smoothing leaves unchanged at (1, 1). Engraving there sees a
    // difference of 3 * 2 = 6, so even strength 5 gives 30 + 127 = 157, well inside the range.
    for (int y = 0; y < 4; ++y) pic[y * w + x] = Gray(uint8_t(100 + x + 2 * y));
  }
  const auto frame = FrameOf(w, h, [&](int x, int y) { return pic[y * w + x]; });

  const Region regions[] = {{0, 0, 9, 7}, {0, 0, 8, 6}, {2, 1, 7, 5},
                            {6, 0, 9, 7}, {0, 4, 3, 7}, {0, 0, 5, 3}};
  for (const Region& r : regions) {
    auto interior = [&](int x, int y) {
      return x >= r.left + 1 && x < r.right - 1 && y >= r.top + 1 && y < r.bottom - 1;
    };
    // Sums are read from pic and written to smoothed, so the order in which pixels are visited
    // cannot affect the means. Pixels outside the interior keep their camera value.
    std::vector<Bgr> smoothed = pic;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        // The skip also keeps the neighbour indices below within the picture.
        if (!interior(x, y)) continue;
        int sum[3] = {0, 0, 0};
        for (int dy = -1; dy <= 1; ++dy) {
          for (int dx = -1; dx <= 1; ++dx) {
            if (dx == 0 && dy == 0) continue;
            const Bgr& n = pic[(y + dy) * w + x + dx];
            sum[0] += n.b, sum[1] += n.g, sum[2] += n.r;
          }
        }
        smoothed[y * w + x] = Bgr{uint8_t(sum[0] / 8), uint8_t(sum[1] / 8), uint8_t(sum[2] / 8)};
      }
    }
    // Levels come from the smoothed picture, so an interior pixel next to the region's edge mixes
    // smoothed neighbours with plain ones.
    auto level = [&](int x, int y) {
      const Bgr& p = smoothed[y * w + x];
      return (30 * p.r + 59 * p.g + 11 * p.b) / 100;
    };
    for (int8_t strength : {int8_t{1}, int8_t{3}, int8_t{5}}) {
      for (bool woodcut : {true, false}) {
        // Each run needs a new store, because an effect overwrites both output and current.
        FrameStore s;
        StoreWithFrame(s, w, h, frame);
        s.region = r;
        if (woodcut) {
          ApplyWoodcut(s, strength);
        } else {
          ApplyEngraving(s, strength);
        }
        for (int y = 0; y < h; ++y) {
          for (int x = 0; x < w; ++x) {
            Bgr expected = smoothed[y * w + x];
            if (interior(x, y)) {
              int sum = 0;
              for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                  // Woodcut weighs the eight neighbours by 1 and the centre by -8; engraving
                  // weighs the columns by -1, 0 and 1.
                  const int tap = woodcut ? (dx == 0 && dy == 0 ? -8 : 1) : dx;
                  sum += tap * level(x + dx, y + dy);
                }
              }
              const int d = strength * sum;
              // Woodcut drops the sign and caps the top, while engraving keeps the sign around 127
              // and clamps at both ends.
              const int v = woodcut ? std::min(std::abs(d), 255) : std::clamp(d + 127, 0, 255);
              expected = Gray(uint8_t(v));
            }
            ASSERT_EQ(PixelAt(s, s.output, x, y), expected)
                << (woodcut ? "woodcut" : "engraving") << " strength " << int{strength}
                << " region " << r.left << "," << r.top << "," << r.right << "," << r.bottom
                << " at " << x << "," << y;
            // Current must hold the smoothed picture and not the relief, in the interior as well.
            ASSERT_EQ(PixelAt(s, s.current, x, y), smoothed[y * w + x]);
          }
        }
      }
    }
  }
}

TEST(Strength, StaysWithinOneToFive) {
  struct Case {
    int8_t from, raised, lowered;
  };
  // Both functions change their argument in place by one and stop at the limits: 5 raised stays 5,
  // and 1 lowered stays 1.
  for (Case c : {Case{1, 2, 1}, Case{2, 3, 1}, Case{3, 4, 2}, Case{4, 5, 3}, Case{5, 5, 4}}) {
    int8_t up = c.from, down = c.from;
    RaiseStrength(up);
    LowerStrength(down);
    EXPECT_EQ(up, c.raised) << int{c.from};
    EXPECT_EQ(down, c.lowered) << int{c.from};
  }
}

}  // namespace
}  // namespace lumiflic
