#include "effects/trail.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "effects/effects.h"
#include "pipeline/frame_cycle.h"
#include "support/cycle_fixture.h"

namespace lumiflic {
namespace {

constexpr uint8_t kUnwritten = 0xEE;

uint8_t Channel(const FrameStore& s, const PictureBuffer& p, int x, int y, int ch) {
  return p[s.PixelOffset(x, y) + static_cast<size_t>(ch)];
}
void SetChannel(const FrameStore& s, PictureBuffer& p, int x, int y, int ch, uint8_t v) {
  p[s.PixelOffset(x, y) + static_cast<size_t>(ch)] = v;
}
void Fill(PictureBuffer& p, uint8_t v) {
  std::memset(p.data(), v, p.size());
}
bool AllEqual(const PictureBuffer& p, uint8_t v) {
  for (size_t i = 0; i < p.size(); ++i) {
    if (p[i] != v) return false;
  }
  return true;
}

// Whatever a test does, current must come out as it went in.
class Trail : public ::testing::Test {
 protected:
  void Configure(int width, int height) {
    if (store.configured()) ExpectCurrentUnchanged();
    testing::ConfigureBgr(store, width, height);
    const auto frame = testing::PatternBytes(store.PictureBytes(), 7);
    std::memcpy(store.current.data(), frame.data(), frame.size());
    SnapshotCurrent();
  }
  void SnapshotCurrent() { currentBefore = testing::Bytes(store.current); }
  void ExpectCurrentUnchanged() { EXPECT_EQ(testing::Bytes(store.current), currentBefore); }
  void TearDown() override { ExpectCurrentUnchanged(); }

  // Lays out one case per pixel of the top row, rotating the cases through the three
  // channels so that each channel is computed on its own. `inputs` are the pictures
  // the case's values go to, in order; `expected` is what output must show.
  template <size_t N>
  void LayOutCases(const std::vector<std::array<uint8_t, N + 1>>& cases,
                   const std::array<PictureBuffer*, N>& inputs) {
    const int n = static_cast<int>(cases.size());
    for (int x = 0; x < n; ++x) {
      for (int ch = 0; ch < 3; ++ch) {
        const auto& c = cases[static_cast<size_t>((x + ch) % n)];
        for (size_t i = 0; i < N; ++i) SetChannel(store, *inputs[i], x, 0, ch, c[i]);
      }
    }
    SnapshotCurrent();
  }
  template <size_t N>
  void ExpectCases(const std::vector<std::array<uint8_t, N + 1>>& cases) {
    const int n = static_cast<int>(cases.size());
    for (int x = 0; x < n; ++x) {
      for (int ch = 0; ch < 3; ++ch) {
        const auto& c = cases[static_cast<size_t>((x + ch) % n)];
        EXPECT_EQ(Channel(store, store.output, x, 0, ch), c[N]) << "pixel " << x << " ch " << ch;
      }
    }
  }

  FrameStore store;
  std::vector<uint8_t> currentBefore;
};

// ---- Invisible man ----

TEST_F(Trail, InvisibleManIsIdleWhileTheCounterIsZero) {
  Configure(6, 5);
  Fill(store.base, 200);
  Fill(store.output, kUnwritten);
  ApplyInvisibleMan(store);
  EXPECT_TRUE(AllEqual(store.output, kUnwritten));
}

TEST_F(Trail, InvisibleManHalvesCurrentPlusBase) {
  const std::vector<std::array<uint8_t, 3>> cases = {
      {201, 100, 150}, {0, 255, 127}, {255, 255, 255}, {255, 0, 127},
      {1, 0, 0},       {0, 1, 0},     {254, 255, 254}, {0, 0, 0},
  };
  for (uint8_t counter : {1, 2, 4}) {
    Configure(static_cast<int>(cases.size()) + 1, 2);
    store.frameCounter = counter;
    LayOutCases<2>(cases, {&store.current, &store.base});
    ApplyInvisibleMan(store);
    ExpectCases<2>(cases);
  }
}

TEST_F(Trail, InvisibleManWithTheBaseEqualToCurrentShowsCurrent) {
  Configure(9, 7);
  std::memcpy(store.base.data(), store.current.data(), store.PictureBytes());
  store.frameCounter = 2;
  store.region = Region{0, 0, 9, 7};
  ApplyInvisibleMan(store);
  EXPECT_EQ(testing::Bytes(store.output), testing::Bytes(store.current));
}

// Only the region's pixels are written: the default leaves the rightmost column and
// the bottom row, an empty one everything.
TEST_F(Trail, InvisibleManWritesOnlyTheRegion) {
  const Region regions[] = {{0, 0, 8, 5}, {2, 1, 5, 4}, {3, 0, 3, 6}, {0, 4, 9, 4}, {9, 6, 0, 0}};
  Configure(9, 6);
  ASSERT_EQ(store.region, regions[0]) << "the first case is the default region";
  for (const Region& r : regions) {
    Configure(9, 6);
    store.region = r;
    store.frameCounter = 4;
    Fill(store.base, 0);
    Fill(store.output, kUnwritten);
    ApplyInvisibleMan(store);
    for (int y = 0; y < 6; ++y) {
      for (int x = 0; x < 9; ++x) {
        const bool inside = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
        for (int ch = 0; ch < 3; ++ch) {
          const uint8_t expected =
              inside ? Channel(store, store.current, x, y, ch) / 2 : kUnwritten;
          ASSERT_EQ(Channel(store, store.output, x, y, ch), expected) << x << "," << y;
        }
      }
    }
  }
}

// Every region within a small frame, for both effects at a counter where they
// write: inside the region each output byte follows its rule, outside nothing is
// written, and the afterimage's shifts still run.
TEST_F(Trail, EveryRegionWithinTheFrame) {
  for (int left = 0; left <= 5; ++left) {
    for (int right = 0; right <= 5; ++right) {
      for (int top = 0; top <= 4; ++top) {
        for (int bottom = 0; bottom <= 4; ++bottom) {
          for (bool afterimage : {false, true}) {
            const Region r{left, top, right, bottom};
            Configure(5, 4);
            store.region = r;
            store.frameCounter = afterimage ? 4 : 1;
            Fill(store.base, 100);
            for (int k = 0; k < 4; ++k) Fill(store.history[k], static_cast<uint8_t>(25 * k));
            Fill(store.output, kUnwritten);
            if (afterimage) {
              ApplyAfterimage(store);
            } else {
              ApplyInvisibleMan(store);
            }
            for (int y = 0; y < 4; ++y) {
              for (int x = 0; x < 5; ++x) {
                const bool inside = x >= left && x < right && y >= top && y < bottom;
                for (int ch = 0; ch < 3; ++ch) {
                  const int c = Channel(store, store.current, x, y, ch);
                  // history 0, 25, 50, 75: 7 * 0 + 5 * 25 + 3 * 50 + 75 = 350
                  const int rule = afterimage ? (9 * c + 350) / 25 : (c + 100) / 2;
                  ASSERT_EQ(Channel(store, store.output, x, y, ch), inside ? rule : kUnwritten)
                      << afterimage << " " << left << right << top << bottom << " at " << x << ","
                      << y;
                }
              }
            }
            if (afterimage) {
              ASSERT_TRUE(AllEqual(store.history[3], 50));
            }
          }
        }
      }
    }
  }
}

// ---- Afterimage ----

TEST_F(Trail, AfterimageBlendValues) {
  // current, history[0..3], expected
  const std::vector<std::array<uint8_t, 6>> cases = {
      {255, 0, 0, 0, 0, 91},          {0, 255, 255, 255, 255, 163},
      {100, 101, 102, 103, 104, 101}, {200, 0, 0, 0, 0, 72},
      {255, 255, 255, 255, 255, 255}, {0, 0, 0, 0, 0, 0},
      {0, 0, 0, 0, 255, 10},          {1, 1, 1, 1, 0, 0},
  };
  Configure(static_cast<int>(cases.size()) + 1, 2);
  store.frameCounter = 4;
  LayOutCases<5>(cases, {&store.current, &store.history[0], &store.history[1], &store.history[2],
                         &store.history[3]});
  ApplyAfterimage(store);
  ExpectCases<5>(cases);
}

TEST(AfterimageRow, FiveEqualValuesStayThatValue) {
  std::vector<uint8_t> v(256);
  for (int i = 0; i < 256; ++i) v[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
  std::vector<uint8_t> out(256, 0);
  BlendAfterimageRow(v.data(), v.data(), v.data(), v.data(), v.data(), out.data(), v.size());
  EXPECT_EQ(out, v);
}

// What each counter value blends and shifts: history slots hold 10, 20, 30, 40
// (newest first), current 100. The shifts are whole pictures, region or not.
TEST_F(Trail, AfterimageWarmUpAndShiftsByCounter) {
  struct Case {
    uint8_t counter;
    std::array<uint8_t, 4> history;
    bool blended;
  };
  const Case cases[] = {
      {0, {10, 20, 30, 40}, false}, {1, {10, 10, 30, 40}, false}, {2, {10, 10, 20, 40}, false},
      {3, {10, 10, 20, 30}, false}, {4, {10, 10, 20, 30}, true},
  };
  for (const Case& c : cases) {
    Configure(5, 4);
    Fill(store.current, 100);
    SnapshotCurrent();
    Fill(store.output, kUnwritten);
    for (int k = 0; k < 4; ++k) Fill(store.history[k], static_cast<uint8_t>(10 * (k + 1)));
    store.frameCounter = c.counter;
    ApplyAfterimage(store);
    for (int k = 0; k < 4; ++k) {
      EXPECT_TRUE(AllEqual(store.history[k], c.history[static_cast<size_t>(k)]))
          << "counter " << int{c.counter} << " history " << k;
    }
    // (9 * 100 + 7 * 10 + 5 * 20 + 3 * 30 + 40) / 25 = 48, from the slots before the shift.
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 5; ++x) {
        const bool inside = c.blended && x < 4 && y < 3;
        ASSERT_EQ(Channel(store, store.output, x, y, 1), inside ? 48 : kUnwritten)
            << "counter " << int{c.counter} << " at " << x << "," << y;
      }
    }
  }
}

TEST_F(Trail, AfterimageEmptyRegionStillShifts) {
  for (Region r : {Region{0, 0, 0, 0}, Region{2, 1, 2, 3}, Region{1, 3, 4, 3}}) {
    Configure(5, 4);
    store.region = r;
    Fill(store.output, kUnwritten);
    for (int k = 0; k < 4; ++k) Fill(store.history[k], static_cast<uint8_t>(10 * (k + 1)));
    store.frameCounter = 4;
    ApplyAfterimage(store);
    EXPECT_TRUE(AllEqual(store.output, kUnwritten));
    EXPECT_TRUE(AllEqual(store.history[1], 10));
    EXPECT_TRUE(AllEqual(store.history[2], 20));
    EXPECT_TRUE(AllEqual(store.history[3], 30));
  }
}

// The whole cycle with the real mode table, after a re-registration: four plain
// ticks, then the trail, built only from pictures of after the reset. One region
// pixel and one pixel outside (the bottom-right corner) are followed.
TEST(AfterimageCycle, TrailFallsToZeroAndRisesToTwoFiftyThree) {
  struct Case {
    uint8_t before;  // the camera value of the first five ticks
    uint8_t after;   // and of every tick after
    std::vector<int> shown;
    int settles;
  };
  const Case cases[] = {
      {255, 0, {255, 255, 255, 255, 255, 163, 137, 111, 88, 69, 55, 44, 35}, 0},
      {0, 255, {0, 0, 0, 0, 0, 91, 117, 142, 165, 184, 198, 209, 218}, 253},
  };
  for (const Case& c : cases) {
    FrameStore store;
    testing::ConfigureBgr(store, 3, 3);
    EffectState state;
    state.mode = EffectMode::kAfterimage;
    testing::RecordingCalls calls(store);
    // An earlier run left its own pictures in the history.
    for (auto& h : store.history) Fill(h, 77);
    store.frameCounter = 4;
    RestartBaseRegistration(store);

    std::vector<int> shown;
    constexpr int kTicks = 120;
    for (int t = 0; t < kTicks; ++t) {
      const uint8_t camera = t < 5 ? c.before : c.after;
      calls.QueueFrame(std::vector<uint8_t>(store.PictureBytes(), camera));
      RunFrameTick(store, state, calls, kEffectTable);
      shown.push_back(Channel(store, store.output, 0, 0, 0));
      ASSERT_TRUE(AllEqual(store.current, camera)) << t;
      for (int ch = 0; ch < 3; ++ch) {
        ASSERT_EQ(Channel(store, store.output, 1, 1, ch), shown.back()) << t;
        ASSERT_EQ(Channel(store, store.output, 2, 0, ch), camera) << "right column, tick " << t;
        ASSERT_EQ(Channel(store, store.output, 0, 2, ch), camera) << "bottom row, tick " << t;
      }
    }
    EXPECT_EQ(std::vector<int>(shown.begin(), shown.begin() + static_cast<long>(c.shown.size())),
              c.shown);
    EXPECT_EQ(std::vector<int>(shown.end() - 40, shown.end()), std::vector<int>(40, c.settles));
    // A fall settles exactly on the camera value, never overshooting.
    for (size_t t = 5; t < shown.size(); ++t) {
      if (c.after < c.before) {
        ASSERT_LE(shown[t], shown[t - 1]) << t;
      } else {
        ASSERT_GE(shown[t], shown[t - 1]) << t;
      }
    }
  }
}

}  // namespace
}  // namespace lumiflic
