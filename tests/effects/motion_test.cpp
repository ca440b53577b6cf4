#include "effects/motion.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "support/cycle_fixture.h"

namespace lumiflic {
namespace {

using Pixel = std::array<uint8_t, 3>;

constexpr Pixel kUnwritten = {0xEE, 0xEE, 0xEE};

Pixel At(const FrameStore& s, const PictureBuffer& p, int x, int y) {
  const uint8_t* q = p.data() + s.PixelOffset(x, y);
  return {q[0], q[1], q[2]};
}

int Mod(int a, int n) {
  return ((a % n) + n) % n;
}

// Names each pixel of current (B = x, G = y, R a mix) and makes output a copy of
// it, as the frame arrival leaves it.
void FillIdentified(FrameStore& s) {
  for (int y = 0; y < s.height; ++y) {
    for (int x = 0; x < s.width; ++x) {
      uint8_t* p = s.current.data() + s.PixelOffset(x, y);
      p[0] = static_cast<uint8_t>(x);
      p[1] = static_cast<uint8_t>(y);
      p[2] = static_cast<uint8_t>(x * 7 + y * 13 + 1);
    }
  }
  std::memcpy(s.output.data(), s.current.data(), s.PictureBytes());
}

// The s in 0..width - 1 for which output row y is current row y rotated left by s,
// or -1 when the row is no such rotation.
int RowShift(const FrameStore& s, int y) {
  for (int shift = 0; shift < s.width; ++shift) {
    bool match = true;
    for (int x = 0; x < s.width && match; ++x) {
      match = At(s, s.output, x, y) == At(s, s.current, (x + shift) % s.width, y);
    }
    if (match) return shift;
  }
  return -1;
}

// The row's shift as a signed value, for frames wider than twice the largest shift.
int SignedRowShift(const FrameStore& s, int y) {
  const int shift = RowShift(s, y);
  return shift > s.width / 2 ? shift - s.width : shift;
}

// Whatever a test does, current must come out as it went in.
class Motion : public ::testing::Test {
 protected:
  void Configure(int width, int height) {
    if (store.configured()) ExpectCurrentUnchanged();
    testing::ConfigureBgr(store, width, height);
    FillIdentified(store);
    currentBefore = testing::Bytes(store.current);
  }
  // Marks output so that any pixel an effect does not write stays recognisable.
  void MarkOutput() { std::memset(store.output.data(), 0xEE, store.PictureBytes()); }
  void ExpectCurrentUnchanged() { EXPECT_EQ(testing::Bytes(store.current), currentBefore); }
  void TearDown() override { ExpectCurrentUnchanged(); }

  int RowShift(int y) const { return lumiflic::RowShift(store, y); }
  int SignedRowShift(int y) const { return lumiflic::SignedRowShift(store, y); }

  FrameStore store;
  EffectState state;
  std::vector<uint8_t> currentBefore;
};

// ---- Sway ----

TEST_F(Motion, SwayOffsetBouncesBetweenTheAmplitudes) {
  struct Case {
    uint8_t amplitude;
    std::vector<int> offsets;
  };
  const Case cases[] = {
      {40, {9,   18,  27,  36,  40,  31, 22, 13, 4,  -5, -14, -23,
            -32, -40, -31, -22, -13, -4, 5,  14, 23, 32, 40,  31}},
      {10, {9, 10, 1, -8, -10, -1, 8, 10, 1}},
  };
  Configure(60, 10);
  for (const Case& c : cases) {
    state = EffectState{};
    state.swayAmplitude = c.amplitude;
    for (size_t t = 0; t < c.offsets.size(); ++t) {
      ApplySway(store, state);
      EXPECT_EQ(state.swayOffset, c.offsets[t])
          << "amplitude " << int{c.amplitude} << " tick " << t + 1;
      if (t + 1 < c.offsets.size()) {
        EXPECT_EQ(state.swayForward, c.offsets[t + 1] > c.offsets[t] ? 1 : 0) << "tick " << t + 1;
      }
    }
  }
}

TEST_F(Motion, SwayForwardTurnsOnTheFifthAndFourteenthTicks) {
  Configure(60, 10);
  std::vector<int> forward;
  for (int t = 0; t < 14; ++t) {
    ApplySway(store, state);
    forward.push_back(state.swayForward);
  }
  EXPECT_EQ(forward, (std::vector<int>{1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}));
}

TEST_F(Motion, SwayFirstTickRotatesTheTopRowByNineAndTheNextByTen) {
  Configure(60, 10);
  ApplySway(store, state);
  for (int x = 0; x <= 50; ++x) EXPECT_EQ(At(store, store.output, x, 0)[0], x + 9) << x;
  for (int x = 51; x <= 59; ++x) EXPECT_EQ(At(store, store.output, x, 0)[0], x - 51) << x;
  EXPECT_EQ(RowShift(0), 9);
  EXPECT_EQ(RowShift(1), 10);
}

TEST_F(Motion, SwayRotationByMinusTwo) {
  Configure(12, 3);
  state.swayOffset = 7;
  state.swayForward = 0;
  ApplySway(store, state);
  ASSERT_EQ(state.swayOffset, -2);
  std::vector<int> from;
  for (int x = 0; x < 12; ++x) from.push_back(At(store, store.output, x, 0)[0]);
  EXPECT_EQ(from, (std::vector<int>{10, 11, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST_F(Motion, SwayZigzagOfTheFourthAndFifthTicks) {
  struct Case {
    int tick;
    std::vector<int> topShifts;
  };
  const Case cases[] = {
      {4, {36, 37, 38, 39, 40, 41, 40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 30}},
      {5, {40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28, 27, 26, 25, 24}},
  };
  for (const Case& c : cases) {
    Configure(100, 200);
    state = EffectState{};
    for (int t = 0; t < c.tick; ++t) ApplySway(store, state);
    for (size_t y = 0; y < c.topShifts.size(); ++y) {
      EXPECT_EQ(SignedRowShift(static_cast<int>(y)), c.topShifts[y]) << "tick " << c.tick;
    }
    // Down the whole band: slope one, never beyond 41, each extreme on one row only.
    const int bottom = store.region.bottom;
    for (int y = 0; y < bottom; ++y) {
      const int s = SignedRowShift(y);
      ASSERT_LE(std::abs(s), 41) << y;
      if (y > 0) {
        const int prev = SignedRowShift(y - 1);
        EXPECT_EQ(std::abs(s - prev), 1) << y;
        if (std::abs(prev) == 41) {
          EXPECT_EQ(std::abs(s), 40) << y;
        }
      }
    }
    EXPECT_EQ(RowShift(bottom), 0) << "the bottom picture row is outside the default region";
  }
}

TEST_F(Motion, SwayLoweredAmplitudeTakesHoldOnTheNextTick) {
  Configure(100, 20);
  for (int t = 0; t < 4; ++t) ApplySway(store, state);
  ASSERT_EQ(state.swayOffset, 36);
  ASSERT_EQ(state.swayForward, 1);
  LowerSwayAmplitude(state);
  ASSERT_EQ(state.swayAmplitude, 35);
  ApplySway(store, state);
  EXPECT_EQ(state.swayOffset, 35);
  EXPECT_EQ(state.swayForward, 0);
  EXPECT_EQ(SignedRowShift(0), 35);
  EXPECT_EQ(SignedRowShift(1), 34);
}

// Frames no wider than the largest shift rotate each row by its shift modulo the
// width; the shifts themselves are read off a frame wide enough to show them whole.
TEST_F(Motion, SwayNarrowFramesRotateByTheShiftModuloTheWidth) {
  for (int width : {1, 2, 41, 42}) {
    FrameStore wide;
    testing::ConfigureBgr(wide, 100, 120);
    FillIdentified(wide);
    EffectState wideState;
    Configure(width, 120);
    state = EffectState{};
    for (int t = 0; t < 25; ++t) {
      ApplySway(wide, wideState);
      ApplySway(store, state);
      for (int y = 0; y < 120; ++y) {
        ASSERT_EQ(RowShift(y), Mod(lumiflic::SignedRowShift(wide, y), width))
            << "width " << width << " tick " << t + 1 << " row " << y;
      }
    }
  }
}

TEST_F(Motion, SwayMovesWholeRowsOfTheBandOnly) {
  Configure(60, 10);
  store.region = Region{10, 3, 20, 7};
  ApplySway(store, state);
  for (int y = 0; y < 10; ++y) {
    const bool inBand = y >= 3 && y < 7;
    EXPECT_EQ(RowShift(y), inBand ? 9 + (y - 3) : 0) << y;
  }
}

// Steps 1 and 2 run on every tick; a band without rows writes nothing, whatever
// left and right are.
TEST_F(Motion, SwayBandWithoutRowsWritesNothingButTheOffsetMoves) {
  for (Region r : {Region{0, 0, 0, 0}, Region{5, 4, 9, 4}, Region{9, 4, 5, 4}, Region{0, 6, 12, 3},
                   Region{12, 8, 0, 0}}) {
    Configure(12, 8);
    store.region = r;
    MarkOutput();
    state = EffectState{};
    EffectState expected;
    FrameStore reference;
    testing::ConfigureBgr(reference, 12, 8);
    for (int t = 0; t < 6; ++t) {
      ApplySway(store, state);
      ApplySway(reference, expected);
    }
    EXPECT_EQ(state.swayOffset, expected.swayOffset);
    EXPECT_EQ(state.swayForward, expected.swayForward);
    EXPECT_EQ(testing::Bytes(store.output), std::vector<uint8_t>(store.PictureBytes(), 0xEE));
  }
}

// Every region within the frame, on a frame narrower than the shifts: whole rows
// of the band are rotations of their camera row, whatever left and right are;
// nothing else is written.
TEST_F(Motion, SwayEveryRegionWithinTheFrame) {
  for (int left = 0; left <= 5; ++left) {
    for (int right = 0; right <= 5; ++right) {
      for (int top = 0; top <= 4; ++top) {
        for (int bottom = 0; bottom <= 4; ++bottom) {
          const Region r{left, top, right, bottom};
          Configure(5, 4);
          store.region = r;
          MarkOutput();
          ApplySway(store, state);
          for (int y = 0; y < 4; ++y) {
            const bool inBand = y >= top && y < bottom;
            for (int x = 0; x < 5 && !inBand; ++x) {
              ASSERT_EQ(At(store, store.output, x, y), kUnwritten)
                  << left << right << top << bottom;
            }
            if (inBand) {
              ASSERT_NE(RowShift(y), -1) << left << right << top << bottom;
            }
          }
        }
      }
    }
  }
}

// ---- Slide ----

TEST_F(Motion, SlideFirstTickMovesTheBandRowsRightByTen) {
  Configure(40, 30);
  ApplySlide(store, state);
  EXPECT_EQ(state.slideX, 10);
  EXPECT_EQ(state.slideY, 10);
  for (int x = 10; x < 40; ++x) EXPECT_EQ(At(store, store.output, x, 0)[0], x - 10) << x;
  for (int x = 0; x < 10; ++x) EXPECT_EQ(At(store, store.output, x, 0)[0], x + 30) << x;
}

TEST_F(Motion, SlideOffsetsThroughDirectionChanges) {
  struct Step {
    int8_t direction;
    int32_t slideX;
    int32_t slideY;
  };
  const Step steps[] = {
      {0, 10, 10}, {0, 20, 20}, {0, 30, 30}, {0, 0, 40},  {0, 10, 50}, {0, 20, 60},
      {0, 30, 70}, {0, 0, 80},  {1, 10, 0},  {1, 20, 10}, {1, 30, 20}, {1, 40, 0},
      {2, 0, 10},  {2, 10, 20}, {2, 20, 0},  {0, 30, 10}, {0, 0, 20},  {1, 10, 0},
  };
  Configure(40, 30);
  int tick = 0;
  for (const Step& s : steps) {
    ++tick;
    state.slideDirection = s.direction;
    ApplySlide(store, state);
    EXPECT_EQ(state.slideX, s.slideX) << "tick " << tick;
    EXPECT_EQ(state.slideY, s.slideY) << "tick " << tick;
  }
}

TEST_F(Motion, SlideResetsToZeroWhenTheOffsetReachesTheWidth) {
  for (int width : {320, 352}) {
    Configure(width, 2);
    state = EffectState{};
    for (int t = 1; t * 10 < width; ++t) {
      ApplySlide(store, state);
      ASSERT_EQ(state.slideX, t * 10) << width;
    }
    ApplySlide(store, state);
    EXPECT_EQ(state.slideX, 0) << width;
    EXPECT_EQ(RowShift(0), 0) << "the reset tick copies the rows unshifted";
    ApplySlide(store, state);
    EXPECT_EQ(state.slideX, 10) << width;
  }
}

// Each direction writes exactly its pixels, each from where the formula says: a few
// regions over several ticks, then every region within a small frame.
void ExpectSlidePixels(const FrameStore& store, const EffectState& state, int direction,
                       const std::string& what) {
  const Region& r = store.region;
  const int w = store.width;
  const int h = store.height;
  const int sx = direction == 1 ? 0 : state.slideX;
  const int sy = direction == 0 ? 0 : state.slideY;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const bool inRows = y >= r.top && y < r.bottom;
      const bool inColumns = x >= r.left && x < r.right;
      const bool written = direction == 0 ? inRows : direction == 1 ? inColumns : true;
      const Pixel expected =
          written ? At(store, store.current, Mod(x - sx, w), Mod(y - sy, h)) : kUnwritten;
      ASSERT_EQ(At(store, store.output, x, y), expected) << what << " at " << x << "," << y;
    }
  }
}

std::string Describe(int direction, const Region& r, int tick) {
  return "direction " + std::to_string(direction) + " region " + std::to_string(r.left) + "," +
         std::to_string(r.top) + "," + std::to_string(r.right) + "," + std::to_string(r.bottom) +
         " tick " + std::to_string(tick);
}

TEST_F(Motion, SlidePixelsPerDirectionAndRegion) {
  const Region regions[] = {{0, 0, 36, 22}, {5, 4, 17, 9}, {3, 3, 3, 9}, {0, 0, 0, 0}};
  for (int8_t direction : {0, 1, 2}) {
    for (const Region& r : regions) {
      Configure(37, 23);
      store.region = r;
      state = EffectState{};
      state.slideDirection = direction;
      for (int t = 0; t < 5; ++t) {
        MarkOutput();
        ApplySlide(store, state);
        ExpectSlidePixels(store, state, direction, Describe(direction, r, t + 1));
        if (HasFatalFailure()) return;
      }
    }
  }
}

TEST_F(Motion, SlideEveryRegionWithinTheFrame) {
  for (int8_t direction : {0, 1, 2}) {
    for (int left = 0; left <= 13; ++left) {
      for (int right = 0; right <= 13; ++right) {
        for (int top = 0; top <= 12; top += 3) {
          for (int bottom = 0; bottom <= 12; bottom += 4) {
            const Region r{left, top, right, bottom};
            Configure(13, 12);
            store.region = r;
            MarkOutput();
            state = EffectState{};
            state.slideDirection = direction;
            ApplySlide(store, state);
            ExpectSlidePixels(store, state, direction, Describe(direction, r, 1));
            if (HasFatalFailure()) return;
          }
        }
      }
    }
  }
}

TEST_F(Motion, SlideDefaultRegionKeepsTheCameraPictureAcrossTheMove) {
  struct Case {
    int8_t direction;
    bool rightColumnKept;
    bool bottomRowKept;
  };
  for (Case c : {Case{0, false, true}, Case{1, true, false}, Case{2, false, false}}) {
    Configure(40, 30);
    state = EffectState{};
    state.slideDirection = c.direction;
    ApplySlide(store, state);
    bool rightKept = true;
    bool bottomKept = true;
    for (int y = 0; y < 30; ++y) {
      rightKept = rightKept && At(store, store.output, 39, y) == At(store, store.current, 39, y);
    }
    for (int x = 0; x < 40; ++x) {
      bottomKept = bottomKept && At(store, store.output, x, 29) == At(store, store.current, x, 29);
    }
    EXPECT_EQ(rightKept, c.rightColumnKept) << int{c.direction};
    EXPECT_EQ(bottomKept, c.bottomRowKept) << int{c.direction};
  }
}

// The offset a direction does not use grows by 10 a tick; after 2^31 / 10 ticks it
// would overflow. Run that far on a 1x1 frame (its default region is empty, so a
// tick costs next to nothing), then start each offset close to the limit.
TEST_F(Motion, SlideUnusedOffsetSurvivesAVeryLongRun) {
  Configure(1, 1);
  constexpr int64_t kTicks = 215'000'000;  // 10 * kTicks > 2^31
  int64_t wrong = 0;
  int32_t previous = 0;
  for (int64_t t = 0; t < kTicks; ++t) {
    ApplySlide(store, state);
    wrong += state.slideY < previous || state.slideX != 0;
    previous = state.slideY;
  }
  EXPECT_EQ(wrong, 0) << "slideY went down, or the used slideX was not reset";
  EXPECT_GT(state.slideY, 2'000'000'000);
  state.slideDirection = 1;
  ApplySlide(store, state);
  EXPECT_EQ(state.slideY, 0);

  struct Case {
    int8_t direction;
    int8_t user;  // a direction that uses the offset that `direction` leaves alone
    int32_t EffectState::*unused;
  };
  for (Case c : {Case{0, 1, &EffectState::slideY}, Case{1, 0, &EffectState::slideX},
                 Case{0, 2, &EffectState::slideY}, Case{1, 2, &EffectState::slideX}}) {
    state = EffectState{};
    state.slideDirection = c.direction;
    state.*c.unused = std::numeric_limits<int32_t>::max() - 25;
    for (int t = 0; t < 100; ++t) {
      ApplySlide(store, state);
      ASSERT_GE(state.*c.unused, std::numeric_limits<int32_t>::max() - 25) << t;
    }
    state.slideDirection = c.user;
    ApplySlide(store, state);
    EXPECT_EQ(state.*c.unused, 0);
    ApplySlide(store, state);
    EXPECT_EQ(state.*c.unused, 0) << "10 has reached the 1-pixel frame";
  }
}

TEST_F(Motion, SlideUnusedOffsetBelowTheFrameSizeIsKeptOnTheSwitch) {
  Configure(40, 30);
  ApplySlide(store, state);  // direction 0: slideY 10, below the height
  state.slideDirection = 1;
  ApplySlide(store, state);
  EXPECT_EQ(state.slideY, 20);
  EXPECT_EQ(At(store, store.output, 0, 20), At(store, store.current, 0, 0));
  EXPECT_EQ(At(store, store.output, 0, 0), At(store, store.current, 0, 10));
}

// ---- The region across the motion ----

// Each region shape against sway and the three slide directions, on a picture
// small enough to check by hand. Each pixel of current is one letter (all three
// bytes); output starts as its copy, as the frame arrival leaves it. The sway
// starts its band at shift 1 (each row down one more); the slide moves content 2
// right and 1 down. Sway and sideways slide take only the band's rows, downward
// slide only its columns, diagonal slide none of the region.
TEST(MotionRegion, EachEffectUsesTheRegionOnlyAcrossItsMotion) {
  using Picture = std::array<std::string, 4>;
  const Picture camera = {"abcde", "fghij", "klmno", "pqrst"};
  struct Case {
    const char* name;
    Region region;
    Picture sway, slide0, slide1, slide2;
  };
  const Picture unmoved = camera;
  const Picture diagonal = {"stpqr", "deabc", "ijfgh", "noklm"};
  const Picture rowBand = {"abcde", "ijfgh", "noklm", "pqrst"};
  const Picture rowBandSway = {"abcde", "ghijf", "mnokl", "pqrst"};
  const Picture columnBand = {"aqrse", "fbcdj", "kghio", "plmnt"};
  const Case cases[] = {
      {"full",
       {0, 0, 5, 4},
       {"bcdea", "hijfg", "noklm", "tpqrs"},
       {"deabc", "ijfgh", "noklm", "stpqr"},
       {"pqrst", "abcde", "fghij", "klmno"},
       diagonal},
      {"default",
       {0, 0, 4, 3},
       {"bcdea", "hijfg", "noklm", "pqrst"},
       {"deabc", "ijfgh", "noklm", "pqrst"},
       {"pqrse", "abcdj", "fghio", "klmnt"},
       diagonal},
      {"rows, left = right", {2, 1, 2, 3}, rowBandSway, rowBand, unmoved, diagonal},
      {"rows, left > right", {4, 1, 1, 3}, rowBandSway, rowBand, unmoved, diagonal},
      {"columns, top = bottom", {1, 2, 4, 2}, unmoved, unmoved, columnBand, diagonal},
      {"columns, top > bottom", {1, 3, 4, 1}, unmoved, unmoved, columnBand, diagonal},
      {"all zero", {0, 0, 0, 0}, unmoved, unmoved, unmoved, diagonal},
  };

  auto run = [&](const Region& region, int direction) {
    FrameStore s;
    testing::ConfigureBgr(s, 5, 4);
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 5; ++x)
        std::memset(s.current.data() + s.PixelOffset(x, y), camera[y][x], 3);
    }
    std::memcpy(s.output.data(), s.current.data(), s.PictureBytes());
    s.region = region;
    EffectState e;
    if (direction < 0) {
      e.swayOffset = -8;  // this tick's step of 9 makes it 1
      ApplySway(s, e);
    } else {
      // Offsets a 5 x 4 frame cannot reach by steps of 10 alone: this tick's step
      // makes them 2 and 1.
      e.slideX = -8;
      e.slideY = -9;
      e.slideDirection = static_cast<int8_t>(direction);
      ApplySlide(s, e);
    }
    auto letters = [&](const PictureBuffer& picture) {
      Picture got;
      for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 5; ++x) {
          const Pixel p = At(s, picture, x, y);
          got[y] += p[0] == p[1] && p[1] == p[2] ? static_cast<char>(p[0]) : '?';
        }
      }
      return got;
    };
    EXPECT_EQ(letters(s.current), camera);
    return letters(s.output);
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run(c.region, -1), c.sway) << "sway, " << c.name;
    EXPECT_EQ(run(c.region, 0), c.slide0) << "slide 0, " << c.name;
    EXPECT_EQ(run(c.region, 1), c.slide1) << "slide 1, " << c.name;
    EXPECT_EQ(run(c.region, 2), c.slide2) << "slide 2, " << c.name;
  }
}

}  // namespace
}  // namespace lumiflic
