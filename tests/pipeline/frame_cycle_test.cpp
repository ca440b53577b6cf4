#include "pipeline/frame_cycle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "pipeline/yuy2.h"
#include "support/cycle_fixture.h"

namespace lumiflic {
namespace {

using testing::Bytes;
using testing::PatternBytes;
using testing::RecordingCalls;

class FrameCycle : public ::testing::Test {
 protected:
  void SetUp() override { testing::ConfigureBgr(store, 4, 3); }
  size_t Picture() const { return store.PictureBytes(); }
  void Tick() { RunFrameTick(store, state, calls, table); }

  FrameStore store;
  EffectState state;
  RecordingCalls calls{store};
  EffectTable table = testing::PlainEffectTable();
};

TEST_F(FrameCycle, FirstTickCopiesTheFrameAsIsAndRegistersNoBase) {
  const auto frame = PatternBytes(Picture(), 3);
  calls.QueueFrame(frame);
  Tick();
  EXPECT_EQ(Bytes(store.current), frame);  // 24-bit frames are taken without a flip
  EXPECT_EQ(Bytes(store.output), frame);
  EXPECT_EQ(Bytes(store.history[0]), frame);
  EXPECT_EQ(store.frameCounter, 1);
  EXPECT_EQ(calls.log, (std::vector<std::string>{"grab", "repaint"}));
}

TEST_F(FrameCycle, CounterTableOverTheFirstTicks) {
  // Tick n registers the base only on the second tick; the counter saturates at 4.
  struct Row {
    uint8_t before, after;
    bool notifies;
  };
  const Row rows[] = {{0, 1, false}, {1, 2, true},  {2, 3, false},
                      {3, 4, false}, {4, 4, false}, {4, 4, false}};
  for (size_t i = 0; i < std::size(rows); ++i) {
    const auto frame = PatternBytes(Picture(), static_cast<unsigned>(10 * i));
    calls.QueueFrame(frame);
    const int notices = calls.Count("notify");
    ASSERT_EQ(store.frameCounter, rows[i].before) << "tick " << i + 1;
    Tick();
    EXPECT_EQ(store.frameCounter, rows[i].after) << "tick " << i + 1;
    EXPECT_EQ(calls.Count("notify") - notices, rows[i].notifies ? 1 : 0) << "tick " << i + 1;
    if (i == 1) {
      EXPECT_EQ(Bytes(store.base), frame);
    }
  }
  EXPECT_EQ(Bytes(store.base), PatternBytes(Picture(), 10));
}

TEST_F(FrameCycle, NoticeComesAfterTheBaseIsWritten) {
  std::vector<uint8_t> seenBase;
  calls.onNotify = [&] { seenBase = Bytes(store.base); };
  calls.QueueFrame(PatternBytes(Picture(), 1));
  calls.QueueFrame(PatternBytes(Picture(), 2));
  Tick();
  Tick();
  EXPECT_EQ(seenBase, PatternBytes(Picture(), 2));
}

TEST_F(FrameCycle, RestartAtFourRegistersOnTheSecondTickAfter) {
  for (int i = 0; i < 5; ++i) Tick();
  ASSERT_EQ(store.frameCounter, 4);
  RestartBaseRegistration(store);
  const int before = calls.Count("notify");
  calls.QueueFrame(PatternBytes(Picture(), 50));
  calls.QueueFrame(PatternBytes(Picture(), 60));
  Tick();
  EXPECT_EQ(calls.Count("notify"), before);
  Tick();
  EXPECT_EQ(calls.Count("notify"), before + 1);
  EXPECT_EQ(Bytes(store.base), PatternBytes(Picture(), 60));
}

TEST_F(FrameCycle, ShortFrameChangesOnlyItsBytesAndLongFrameStopsAtTheBuffer) {
  calls.QueueFrame(PatternBytes(Picture(), 0));
  Tick();
  std::vector<uint8_t> shortFrame(5, 0xEE);
  calls.QueueFrame(shortFrame);
  Tick();
  auto expected = PatternBytes(Picture(), 0);
  std::fill_n(expected.begin(), 5, 0xEE);
  EXPECT_EQ(Bytes(store.current), expected);

  std::vector<uint8_t> longFrame(Picture() + 100, 0x11);
  calls.QueueFrame(longFrame);
  Tick();
  EXPECT_EQ(Bytes(store.current), std::vector<uint8_t>(Picture(), 0x11));
}

TEST_F(FrameCycle, TickWithoutFrameKeepsPicturesAndStillCounts) {
  const auto frame = PatternBytes(Picture(), 7);
  calls.QueueFrame(frame);
  Tick();
  store.history[0].Free();
  store.history[0].Allocate(Picture());
  calls.QueueNoFrame();
  Tick();
  EXPECT_EQ(Bytes(store.current), frame);
  EXPECT_EQ(Bytes(store.history[0]), frame);
  EXPECT_EQ(store.frameCounter, 2);
  EXPECT_EQ(calls.Count("notify"), 0);  // no frame, no base
}

TEST_F(FrameCycle, ModesOutsideTheTableRunNoEffect) {
  bool ran = false;
  static bool* ranPtr;
  ranPtr = &ran;
  for (auto& e : table) e.apply = [](FrameStore&, EffectState&) { *ranPtr = true; };
  for (int m : {12, -1, 127, -128}) {
    state.mode = static_cast<EffectMode>(m);
    calls.QueueFrame(PatternBytes(Picture(), 9));
    Tick();
    EXPECT_FALSE(ran) << m;
    EXPECT_EQ(Bytes(store.output), Bytes(store.current));
  }
  state.mode = EffectMode::kSepia;
  Tick();
  EXPECT_TRUE(ran);
}

TEST_F(FrameCycle, EffectSeesTheCounterTheTickBeganWith) {
  static std::vector<int>* seen;
  std::vector<int> counters;
  seen = &counters;
  table[1].apply = [](FrameStore& st, EffectState&) { seen->push_back(st.frameCounter); };
  state.mode = EffectMode::kSepia;
  for (int i = 0; i < 6; ++i) Tick();
  EXPECT_EQ(counters, (std::vector<int>{0, 1, 2, 3, 4, 4}));
}

TEST_F(FrameCycle, TickEnteredFromTheNoticeDoesNothing) {
  calls.QueueFrame(PatternBytes(Picture(), 1));
  Tick();
  calls.QueueFrame(PatternBytes(Picture(), 2));
  calls.QueueFrame(PatternBytes(Picture(), 3));  // must stay queued
  calls.onNotify = [&] { Tick(); };
  Tick();
  EXPECT_EQ(calls.Count("notify"), 1);
  EXPECT_EQ(calls.Count("grab"), 2);
  EXPECT_EQ(calls.Count("repaint"), 2);
  EXPECT_EQ(store.frameCounter, 2);
  EXPECT_EQ(Bytes(store.base), PatternBytes(Picture(), 2));
}

TEST(FrameCycleYuy2, FrameIsStagedAndConvertedWhole) {
  FrameStore store;
  ASSERT_EQ(ConfigureFrameStore(store, MakeYuy2Format(4, 2)), ConfigureResult::kOk);
  RecordingCalls calls(store);
  EffectState state;
  const auto table = testing::PlainEffectTable();
  const std::vector<uint8_t> frame = {10, 128, 20, 128, 30, 128, 40, 128,
                                      50, 90,  60, 200, 70, 128, 80, 128};
  calls.QueueFrame(frame);
  RunFrameTick(store, state, calls, table);
  EXPECT_EQ(Bytes(store.staging), frame);
  std::vector<uint8_t> expected(store.PictureBytes());
  ConvertYuy2ToBgrReference(frame.data(), expected.data(), 4, 2);
  EXPECT_EQ(Bytes(store.current), expected);
  EXPECT_EQ(Bytes(store.output), expected);

  // A short frame replaces only the start of staging, and the whole picture is converted again.
  calls.QueueFrame({0, 128, 0, 128});
  RunFrameTick(store, state, calls, table);
  auto staged = frame;
  std::fill_n(staged.begin(), 4, 0);
  staged[1] = staged[3] = 128;
  ConvertYuy2ToBgrReference(staged.data(), expected.data(), 4, 2);
  EXPECT_EQ(Bytes(store.current), expected);
}

// Top-down frames (as most devices deliver 24-bit RGB) are flipped as they are
// copied: whole, or short, where the rows that arrived are the top ones.
TEST(FrameArrival, TopDownRgbFillsThePictureFromTheTop) {
  FrameStore store;
  testing::ConfigureBgr(store, 4, 3);
  RecordingCalls calls(store);
  const std::vector<uint8_t> frame = PatternBytes(store.PictureBytes(), 3);
  OnFrameArrived(store, frame.data(), static_cast<uint32_t>(frame.size()), calls,
                 RowOrder::kTopDown);
  for (int32_t y = 0; y < 3; ++y) {
    EXPECT_EQ(std::vector<uint8_t>(store.Row(store.current, y), store.Row(store.current, y) + 12),
              std::vector<uint8_t>(frame.begin() + y * 12, frame.begin() + y * 12 + 12))
        << "picture row " << y;
  }
  EXPECT_EQ(Bytes(store.output), Bytes(store.current));

  const std::vector<uint8_t> before = Bytes(store.current);
  const std::vector<uint8_t> shortFrame(12 + 5, 0xEE);  // one row and five bytes
  OnFrameArrived(store, shortFrame.data(), static_cast<uint32_t>(shortFrame.size()), calls,
                 RowOrder::kTopDown);
  std::vector<uint8_t> expected = before;
  std::fill_n(expected.begin() + 2 * 12, 12, 0xEE);  // picture row 0 is the last buffer row
  std::fill_n(expected.begin() + 1 * 12, 5, 0xEE);   // the start of picture row 1
  EXPECT_EQ(Bytes(store.current), expected);
  EXPECT_EQ(Bytes(store.output), expected);
}

// A source that has put the frame into current and output itself: the arrival
// leaves both as they are and still registers the base from current.
TEST(FrameArrival, FrameAlreadyInOutputStaysThere) {
  FrameStore store;
  testing::ConfigureBgr(store, 4, 3);
  store.outputArrived = true;
  RecordingCalls calls(store);
  store.frameCounter = 1;
  const std::vector<uint8_t> frame = PatternBytes(store.PictureBytes(), 5);
  std::copy(frame.begin(), frame.end(), store.current.data());
  // Not the frame, to show the arrival does not write output.
  std::fill_n(store.output.data(), store.output.size(), 0x5A);
  OnFrameArrived(store, store.current.data(), static_cast<uint32_t>(frame.size()), calls);
  EXPECT_EQ(Bytes(store.current), frame);
  EXPECT_EQ(Bytes(store.output), std::vector<uint8_t>(frame.size(), 0x5A));
  EXPECT_EQ(Bytes(store.base), frame);
  EXPECT_TRUE(store.frameArrived);
}

// A whole frame is converted straight from the camera's bytes, with the same
// picture as the staged conversion at odd widths too, and kept in staging unless
// the source sends whole frames only.
TEST(FrameArrival, WholeYuy2FramesEqualTheWholeConversion) {
  for (bool framesWhole : {false, true}) {
    for (auto [w, h] : {std::pair{4, 2}, std::pair{7, 5}, std::pair{33, 3}, std::pair{640, 200}}) {
      FrameStore store;
      ASSERT_EQ(ConfigureFrameStore(store, MakeYuy2Format(w, h)), ConfigureResult::kOk);
      store.framesWhole = framesWhole;
      RecordingCalls calls(store);
      const std::vector<uint8_t> frame = PatternBytes(store.staging.size(), 7);
      OnFrameArrived(store, frame.data(), static_cast<uint32_t>(frame.size()), calls);
      std::vector<uint8_t> expected = Bytes(store.current);  // an odd width's last column stays
      ConvertYuy2ToBgrReference(frame.data(), expected.data(), static_cast<uint16_t>(w),
                                static_cast<uint16_t>(h));
      EXPECT_EQ(Bytes(store.current), expected) << w << "x" << h;
      EXPECT_EQ(Bytes(store.output), expected) << w << "x" << h;
      if (framesWhole) {
        EXPECT_EQ(Bytes(store.staging), std::vector<uint8_t>(frame.size(), 0)) << "not kept";
      } else {
        EXPECT_EQ(Bytes(store.staging), frame) << "kept for a later short frame";
      }
    }
  }
}

}  // namespace
}  // namespace lumiflic

namespace lumiflic {
namespace {

// Writes a mark into output, so that history[0] shows whether it was taken after
// the effect.
void MarkOutput(FrameStore& store, EffectState&) {
  for (size_t i = 0; i < store.output.size(); i += 97) store.output[i] ^= 0x5A;
}

TEST(FrameCycleOnePass, PicturesEqualTheCopiesInOrder) {
  // Frames large enough for the streaming stores and small ones, BGR and YUY2,
  // whole and short, with and without an effect, and a tick without a frame after
  // each: current is the frame, output current (then the effect), history[0] output.
  struct Case {
    bool yuy2;
    int width, height;
    bool effect;
    bool shortFrame;
  };
  const Case cases[] = {
      {false, 640, 160, false, false}, {false, 640, 160, true, false},
      {false, 640, 160, false, true},  {true, 640, 160, false, false},
      {true, 640, 160, true, false},   {true, 640, 160, false, true},
      {true, 642, 161, false, false},  {true, 641, 3, false, false},
      {false, 5, 3, false, false},
  };
  for (const Case& c : cases) {
    FrameStore store;
    ConfigureFrameStore(
        store, c.yuy2 ? MakeYuy2Format(c.width, c.height) : MakeBgr24Format(c.width, c.height));
    EffectState state;
    state.mode = EffectMode::kSepia;
    EffectTable table = testing::PlainEffectTable();
    if (c.effect) table[static_cast<size_t>(EffectMode::kSepia)].apply = MarkOutput;
    RecordingCalls calls{store};
    const size_t frameBytes = c.yuy2 ? store.staging.size() : store.PictureBytes();
    std::vector<uint8_t> staging(c.yuy2 ? frameBytes : 0);
    std::vector<uint8_t> current(store.PictureBytes(), 0);
    for (unsigned tick = 0; tick < 5; ++tick) {
      const size_t length = c.shortFrame && tick >= 3 ? frameBytes / 3 : frameBytes;
      std::vector<uint8_t> frame = PatternBytes(length, 17 * tick);
      if (tick % 2 == 1) frame[length / 2] ^= 0xFF;
      if (c.yuy2) {
        std::copy(frame.begin(), frame.end(), staging.begin());
        ConvertYuy2ToBgrReference(staging.data(), current.data(), store.width, store.height);
      } else {
        std::copy(frame.begin(), frame.end(), current.begin());
      }
      calls.QueueFrame(frame);
      RunFrameTick(store, state, calls, table);
      std::vector<uint8_t> output = current;
      if (c.effect) {
        for (size_t i = 0; i < output.size(); i += 97) output[i] ^= 0x5A;
      }
      const std::string at = std::to_string(c.width) + "x" + std::to_string(c.height) +
                             (c.yuy2 ? " yuy2" : " bgr") + (c.effect ? " effect" : "") + " tick " +
                             std::to_string(tick);
      ASSERT_EQ(Bytes(store.current), current) << at;
      ASSERT_EQ(Bytes(store.output), output) << at;
      ASSERT_EQ(Bytes(store.history[0]), output) << at;
      if (c.yuy2) {
        ASSERT_EQ(Bytes(store.staging), staging) << at;
      }
    }
    // Without a frame, history[0] is output once more, whatever it held.
    std::memset(store.history[0].data(), 0, store.history[0].size());
    calls.QueueNoFrame();
    RunFrameTick(store, state, calls, table);
    EXPECT_EQ(Bytes(store.history[0]), Bytes(store.output));
  }
}

}  // namespace
}  // namespace lumiflic
