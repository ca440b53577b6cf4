#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "background/backdrop.h"
#include "background/background_stage.h"
#include "background/stage_work.h"
#include "scene_helpers.h"

namespace lumiflic::testing {
namespace {

constexpr int kW = 128, kH = 96;
constexpr Bgr kWall = {130, 140, 150};
constexpr Bgr kShirt = {60, 80, 200};

// A wall with a few coloured blocks, so that a gain has texture to act on.
Scene Room() {
  Scene s(kW, kH, kWall);
  s.Rect(0, 0, 30, 40, {40, 120, 60}).Rect(100, 10, 128, 50, {200, 190, 170});
  return s;
}

// A person-like block reaching the bottom edge, its edges off the cell grid.
struct Figure {
  int left = 41, top = 29, right = 87, bottom = kH;
  bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
  // How far (x, y) is from the figure's edge, in pixels (the picture's bottom is
  // no edge).
  int EdgeDistance(int x, int y) const {
    const int dx = x < left     ? left - x
                   : x >= right ? x - right + 1
                                : std::min(x - left, right - 1 - x);
    const int dy = y < top ? top - y : std::min(y - top, 1 << 20);
    if (Contains(x, y)) return std::min(dx, dy);
    return std::max(x < left || x >= right ? dx : 0, y < top ? dy : 0);
  }
};

Scene WithFigure(Scene s, const Figure& f = {}) {
  s.Rect(f.left, f.top, f.right, f.bottom, kShirt);
  return s;
}

// Pixels whose mask (taken at half) disagrees with the figure, and the farthest of
// them from its edge.
struct Disagreement {
  int count = 0;
  int farthest = 0;
};
Disagreement Compare(const std::vector<uint8_t>& mask, const Figure* f) {
  Disagreement d;
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const bool person = mask[size_t(y) * kW + x] >= 128;
      const bool truth = f != nullptr && f->Contains(x, y);
      if (person == truth) continue;
      ++d.count;
      d.farthest = std::max(d.farthest, f == nullptr ? kW : f->EdgeDistance(x, y));
    }
  }
  return d;
}

int PersonPixels(const std::vector<uint8_t>& mask) {
  return int(std::count_if(mask.begin(), mask.end(), [](uint8_t a) { return a >= 128; }));
}

TEST(BackgroundMask, FigureOnAFlatWallIsFoundToWithinTwoPixelsOfItsEdge) {
  StageRun run(kW, kH, BackgroundChoice::kBlur);
  run.Tick(Room());
  const Figure f;
  run.Tick(WithFigure(Room(), f));
  const auto mask = run.Mask();
  ASSERT_EQ(mask.size(), size_t(kW) * kH);
  const Disagreement d = Compare(mask, &f);
  EXPECT_LE(d.farthest, 2) << d.count << " pixels disagree";
  // Well inside and well outside, the mask is whole: no half-blurred person.
  EXPECT_EQ(mask[size_t(60) * kW + 64], 255);
  EXPECT_EQ(mask[size_t(10) * kW + 64], 0);
}

TEST(BackgroundMask, UniformBrightnessOrColourChangeDoesNotFlipTheBackground) {
  struct Case {
    const char* what;
    double b, g, r;
  };
  const Case cases[] = {{"8% brighter", 1.08, 1.08, 1.08},
                        {"8% darker", 0.92, 0.92, 0.92},
                        {"bluer light", 1.06, 1.0, 0.94},
                        {"warmer light", 0.94, 1.0, 1.06}};
  const Figure f;
  for (const Case& c : cases) {
    StageRun empty(kW, kH, BackgroundChoice::kBlur);
    empty.Tick(Room());
    empty.Tick(Room().Gain(c.b, c.g, c.r));
    EXPECT_EQ(PersonPixels(empty.Mask()), 0) << c.what;

    StageRun person(kW, kH, BackgroundChoice::kBlur);
    person.Tick(Room());
    person.Tick(WithFigure(Room(), f).Gain(c.b, c.g, c.r));
    EXPECT_LE(Compare(person.Mask(), &f).farthest, 2) << c.what;
  }
}

TEST(BackgroundMask, SensorNoiseLeavesNoSpecklesOverManyTicks) {
  StageRun run(kW, kH, BackgroundChoice::kBlur);
  run.Tick(Room().Noise(4, 1));
  for (unsigned t = 0; t < 12; ++t) {
    run.Tick(Room().Noise(4, 100 + t));
    EXPECT_EQ(PersonPixels(run.Mask()), 0) << "tick " << t;
  }
  const Figure f;
  run.Tick(WithFigure(Room(), f).Noise(4, 7));
  EXPECT_LE(Compare(run.Mask(), &f).farthest, 3);
}

TEST(BackgroundMask, StillFigureInNoiseDoesNotFlicker) {
  StageRun run(kW, kH, BackgroundChoice::kBlur);
  run.Tick(Room().Noise(3, 1));
  const Figure f;
  std::vector<uint8_t> before;
  int worst = 0;
  for (unsigned t = 0; t < 10; ++t) {
    run.Tick(WithFigure(Room(), f).Noise(3, 50 + t));
    std::vector<uint8_t> mask = run.Mask();
    for (uint8_t& a : mask) a = a >= 128;
    if (t >= 2) {
      int changed = 0;
      for (size_t i = 0; i < mask.size(); ++i) changed += mask[i] != before[i];
      worst = std::max(worst, changed);
    }
    before = mask;
  }
  // 0.2 % of the picture.
  EXPECT_LE(worst, kW * kH / 500);
}

TEST(BackgroundMask, HolesInThePersonAreFilledButEnclosedRoomIsNot) {
  struct Case {
    const char* what;
    int holeSize;  // a square of wall colour in the middle of the figure
    bool filled;
  };
  // A shirt the colour of the wall, up to a size; beyond it, wall seen through a gap
  // (an arm on a hip).
  const Case cases[] = {
      {"small hole", 8, true}, {"large hole", 12, true}, {"enclosed room", 36, false}};
  for (const Case& c : cases) {
    Figure f{20, 20, 108, kH};
    const int cx = 64, cy = 58, half = c.holeSize / 2;
    StageRun run(kW, kH, BackgroundChoice::kBlur);
    run.Tick(Room());
    run.Tick(WithFigure(Room(), f).Rect(cx - half, cy - half, cx + half, cy + half, kWall));
    const auto mask = run.Mask();
    const uint8_t centre = mask[size_t(cy) * kW + cx];
    if (c.filled) {
      EXPECT_EQ(centre, 255) << c.what;
    } else {
      EXPECT_EQ(centre, 0) << c.what;
    }
  }
}

TEST(BackgroundMask, RegisteringTheBaseAgainFixesAMaskAfterTheCameraMoved) {
  StageRun run(kW, kH, BackgroundChoice::kBlur);
  run.Tick(Room());
  // The camera turned to another wall; the person is in front of it.
  Scene moved(kW, kH, {90, 60, 40});
  moved.Rect(0, 50, kW, kH, {30, 200, 220}).Rect(0, 0, 20, 30, {200, 90, 90});
  const Figure f;
  run.Tick(WithFigure(moved, f));
  EXPECT_GT(Compare(run.Mask(), &f).count, kW * kH / 10);
  RestartBaseRegistration(run.store());
  run.Tick(moved);  // no base yet: the picture stays as it is
  EXPECT_EQ(run.Output(5, 60).g, 200);
  run.Tick(moved);  // the base, with the person out of the way
  run.Tick(WithFigure(moved, f));
  EXPECT_LE(Compare(run.Mask(), &f).farthest, 2);
}

// The stage's blur: strong enough to wipe out one-pixel text, the person kept to
// the byte and never smeared into the background.
TEST(BackgroundBlur, TextIsWipedOutAndThePersonIsKeptAndNotSmeared) {
  StageRun run(kW, kH, BackgroundChoice::kBlur);
  Scene room(kW, kH, kWall);
  room.Stripes(4, 4, 36, 24, {20, 20, 20}, {240, 240, 240});
  run.Tick(room);
  const Figure f;
  const Scene live = WithFigure(room, f);
  run.Tick(live);
  int lo = 255, hi = 0;
  for (int y = 8; y < 20; ++y) {
    for (int x = 8; x < 32; ++x) {
      lo = std::min<int>(lo, run.Output(x, y).g);
      hi = std::max<int>(hi, run.Output(x, y).g);
    }
  }
  EXPECT_LT(hi - lo, 24) << "the stripes' 220 levels of contrast";
  // Past the feathered edge, the person is kept to the byte.
  for (int y = f.top + 5; y < kH; ++y) {
    for (int x = f.left + 5; x < f.right - 5; ++x) {
      const Bgr o = run.Output(x, y);
      ASSERT_TRUE(o.b == kShirt.b && o.g == kShirt.g && o.r == kShirt.r) << x << "," << y;
    }
  }
  // Wall beside the figure keeps the wall's colour: the shirt's red (200 against
  // 150) does not bleed out.
  for (int y = f.top + 4; y < kH; y += 4) {
    EXPECT_NEAR(run.Output(f.left - 5, y).r, kWall.r, 6) << y;
    EXPECT_NEAR(run.Output(f.right + 4, y).r, kWall.r, 6) << y;
  }
}

TEST(BackgroundBlur, BlursTheEffectsPictureNotTheCamerasOne) {
  StageRun run(kW, kH, BackgroundChoice::kBlur);
  run.state.mode = EffectMode::kNegative;
  const Scene flat(kW, kH, kWall);
  run.Tick(flat);
  run.Tick(WithFigure(flat));
  // The region stops one short of the right and bottom edges.
  const Bgr o = run.Output(10, 10);
  EXPECT_NEAR(o.b, 255 - kWall.b, 2);
  EXPECT_NEAR(o.r, 255 - kWall.r, 2);
}

TEST(BackgroundBlur, TickWithoutFrameOrEffectShowsTheLastPictureAgain) {
  StageRun run(kW, kH, BackgroundChoice::kBlur);
  Scene room(kW, kH, kWall);
  room.Stripes(4, 4, 36, 24, {20, 20, 20}, {240, 240, 240});
  run.Tick(room);
  run.Tick(WithFigure(room));
  const std::vector<uint8_t> shown(run.store().output.data(),
                                   run.store().output.data() + run.store().PictureBytes());
  run.TickWithoutFrame();
  EXPECT_TRUE(std::equal(shown.begin(), shown.end(), run.store().output.data()));
}

TEST(BackgroundStage, AsIsLeavesEveryByteAsWithoutTheStage) {
  Scene room = Room();
  room.Stripes(4, 4, 36, 24, {20, 20, 20}, {240, 240, 240});
  StageRun with(kW, kH, BackgroundChoice::kAsIs);
  StageRun without(kW, kH, BackgroundChoice::kAsIs);
  for (const Scene& s : {room, WithFigure(room), WithFigure(room).Noise(2, 3)}) {
    with.Tick(s);
    without.Tick(s);
  }
  const FrameStore& a = with.store();
  const FrameStore& b = without.store();
  EXPECT_TRUE(std::equal(a.output.data(), a.output.data() + a.PictureBytes(), b.output.data()));
  EXPECT_TRUE(with.Mask().empty()) << "no mask is made";
}

TEST(BackgroundReplace, BackgroundShowsThePictureAndThePersonStays) {
  StageRun run(kW, kH, BackgroundChoice::kAsIs);
  // Left half orange, right half teal, at the frame's own shape.
  background::Picture picture{kW, kH, std::vector<uint8_t>(size_t(kW) * kH * 3)};
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      uint8_t* p = &picture.pixels[(size_t(y) * kW + x) * 3];
      p[0] = x < kW / 2 ? 0 : 160, p[1] = x < kW / 2 ? 128 : 160, p[2] = x < kW / 2 ? 255 : 0;
    }
  }
  run.stage.ChooseReplacement(picture);
  run.Tick(Room());
  const Figure f;
  run.Tick(WithFigure(Room(), f));
  const Bgr left = run.Output(5, 5), right = run.Output(120, 5);
  EXPECT_TRUE(left.b == 0 && left.g == 128 && left.r == 255);
  EXPECT_TRUE(right.b == 160 && right.g == 160 && right.r == 0);
  const Bgr person = run.Output(64, 60);
  EXPECT_TRUE(person.b == kShirt.b && person.g == kShirt.g && person.r == kShirt.r);
}

TEST(BackgroundReplace, NoPictureChosenShowsTheBuiltInBackdrop) {
  StageRun run(kW, kH, BackgroundChoice::kReplace);
  run.Tick(Room());
  run.Tick(WithFigure(Room()));
  FrameStore expected;
  ConfigureFrameStore(expected, MakeBgr24Format(kW, kH));
  background::PaintBuiltInBackdrop(expected);
  for (const auto& [x, y] : {std::pair{5, 5}, {120, 80}, {20, 70}}) {
    const uint8_t* want = expected.backdrop.data() + expected.PixelOffset(x, y);
    const Bgr o = run.Output(x, y);
    EXPECT_TRUE(o.b == want[0] && o.g == want[1] && o.r == want[2]) << x << "," << y;
  }
}

TEST(BackgroundReplace, PictureIsScaledToCoverTheFrame) {
  struct Case {
    const char* what;
    uint32_t w, h;
    // Top-down B,G,R of each source pixel.
    Bgr (*paint)(uint32_t x, uint32_t y);
    int x, y;  // a frame pixel of the 4x4 frame
    Bgr want;
    int tolerance;
  };
  const Case cases[] = {
      // Twice as wide as the frame: the middle half shows, sides cut.
      {"wide, cut at the sides",
       8,
       4,
       [](uint32_t x, uint32_t) {
         return x < 4 ? Bgr{255, 0, 0} : Bgr{0, 0, 255};
       },
       1,
       1,
       {255, 0, 0},
       0},
      {"wide, cut at the sides",
       8,
       4,
       [](uint32_t x, uint32_t) {
         return x < 2 ? Bgr{0, 255, 0} : Bgr{0, 0, 255};
       },
       0,
       0,
       {0, 0, 255},
       0},
      // Finer than the frame: each frame pixel is the mean of its share.
      {"fine checks shrink to gray",
       16,
       16,
       [](uint32_t x, uint32_t y) {
         const uint8_t v = ((x + y) & 1) != 0 ? 255 : 0;
         return Bgr{v, v, v};
       },
       2,
       1,
       {128, 128, 128},
       1},
      // Coarser: bilinear between the source pixels, no blocks.
      {"coarse grows smoothly",
       2,
       2,
       [](uint32_t x, uint32_t) {
         return x == 0 ? Bgr{0, 0, 0} : Bgr{200, 200, 200};
       },
       1,
       0,
       {50, 50, 50},
       1},
  };
  for (const Case& c : cases) {
    background::Picture p{c.w, c.h, std::vector<uint8_t>(size_t(c.w) * c.h * 3)};
    for (uint32_t y = 0; y < c.h; ++y) {
      for (uint32_t x = 0; x < c.w; ++x) {
        const Bgr v = c.paint(x, y);
        uint8_t* o = &p.pixels[(size_t(y) * c.w + x) * 3];
        o[0] = v.b, o[1] = v.g, o[2] = v.r;
      }
    }
    FrameStore store;
    ConfigureFrameStore(store, MakeBgr24Format(4, 4));
    background::ScaleBackdrop(store, p);
    const uint8_t* got = store.backdrop.data() + store.PixelOffset(c.x, c.y);
    EXPECT_NEAR(got[0], c.want.b, c.tolerance) << c.what;
    EXPECT_NEAR(got[1], c.want.g, c.tolerance) << c.what;
    EXPECT_NEAR(got[2], c.want.r, c.tolerance) << c.what;
  }
}

// Sizes whose cells and blur cells are cut short, down to a single pixel: the
// arrays fit the store's work area and every tick stays inside them (the
// sanitizer run checks the second).
TEST(BackgroundStage, OddSizesFitAndRun) {
  const std::pair<int, int> sizes[] = {{1, 1}, {2, 3}, {5, 1}, {1, 7}, {17, 5}, {33, 9}, {4097, 2}};
  for (const auto& [w, h] : sizes) {
    for (BackgroundChoice choice : {BackgroundChoice::kBlur, BackgroundChoice::kReplace}) {
      StageRun run(w, h, choice);
      background::StageWork work;
      EXPECT_TRUE(background::CarveStageWork(run.store(), work)) << w << "x" << h;
      Scene room(w, h, kWall);
      run.Tick(room);
      room.Rect(0, h / 2, (w + 1) / 2, h, kShirt);
      run.Tick(room);
      run.Tick(room.Noise(3, 2));
      EXPECT_EQ(run.Mask().size(), size_t(w) * h);
    }
  }
}

TEST(BackgroundStage, FollowsTheStoreToANewSize) {
  StageRun run(kW, kH, BackgroundChoice::kBlur);
  run.Tick(Room());
  run.Tick(WithFigure(Room()));
  ASSERT_EQ(ConfigureFrameStore(run.store(), MakeBgr24Format(64, 48)), ConfigureResult::kOk);
  RecordingCalls calls(run.store());
  Scene small(64, 48, kWall);
  for (int t = 0; t < 3; ++t) {
    calls.QueueFrame(t < 2 ? small.pixels() : Scene(small).Rect(20, 20, 40, 48, kShirt).pixels());
    RunFrameTick(run.store(), run.state, calls, kEffectTable, &run.stage);
  }
  std::vector<uint8_t> mask(64 * 48);
  ASSERT_TRUE(run.stage.PaintMask(run.store(), mask.data()));
  // Bottom-up: row 47 - 30 is picture row 30.
  EXPECT_EQ(mask[size_t(47 - 30) * 64 + 30], 255);
  EXPECT_EQ(mask[size_t(47 - 5) * 64 + 5], 0);
}

// Modes outside the table run no effect, and the stage treats their picture as it
// treats Plain's.
TEST(BackgroundStage, ModesWithoutAnEffectAreStagedAsPlain) {
  for (const int mode : {12, -1}) {
    StageRun plain(kW, kH, BackgroundChoice::kBlur);
    StageRun none(kW, kH, BackgroundChoice::kBlur);
    none.state.mode = static_cast<EffectMode>(mode);
    for (const Scene& s : {Room(), WithFigure(Room()), WithFigure(Room()).Noise(2, 9)}) {
      plain.Tick(s);
      none.Tick(s);
    }
    const FrameStore& a = plain.store();
    EXPECT_TRUE(
        std::equal(a.output.data(), a.output.data() + a.PictureBytes(), none.store().output.data()))
        << mode;
  }
}

TEST(BackgroundStage, ChoiceNamesRoundTrip) {
  for (BackgroundChoice c :
       {BackgroundChoice::kAsIs, BackgroundChoice::kBlur, BackgroundChoice::kReplace}) {
    EXPECT_EQ(BackgroundChoiceByName(BackgroundChoiceName(c)), c);
  }
  EXPECT_FALSE(BackgroundChoiceByName("blurry"));
}

}  // namespace
}  // namespace lumiflic::testing
