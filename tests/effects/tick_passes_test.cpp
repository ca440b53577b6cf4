// The tick leaves output to an effect that rewrites its whole region, hands output
// to history[0] instead of copying it, and lets history[0] share output's bytes
// through a tick that reads no history. None may change a byte: every mode runs
// beside a table whose effects say neither.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "effects/effects.h"
#include "pipeline/frame_cycle.h"
#include "support/cycle_fixture.h"

namespace lumiflic {
namespace {

using testing::Bytes;
using testing::PatternBytes;
using testing::RecordingCalls;

EffectTable WithoutRewrites() {
  EffectTable t = kEffectTable;
  for (EffectInfo& e : t) {
    e.rewritesRegion = nullptr;
    e.readsHistory = true;
  }
  return t;
}

void ExpectSameStores(const FrameStore& a, const FrameStore& b, const std::string& at) {
  ASSERT_EQ(Bytes(a.current), Bytes(b.current)) << at;
  ASSERT_EQ(Bytes(a.output), Bytes(b.output)) << at;
  ASSERT_EQ(Bytes(a.base), Bytes(b.base)) << at;
  for (int k = 0; k < kHistoryCount; ++k) {
    ASSERT_EQ(Bytes(a.history[k]), Bytes(b.history[k])) << at << " history " << k;
  }
  ASSERT_EQ(Bytes(a.history[0]), Bytes(a.output)) << at;
}

TEST(TickPasses, EveryModeGivesTheBytesOfTheFullPasses) {
  struct Case {
    const char* name;
    bool yuy2;
    Region region;  // {0, 0, 0, 0}: the default
    int32_t redKey;
  };
  const Case cases[] = {
      {"default region", false, {}, 0},         {"inner region", false, {3, 2, 9, 5}, 0},
      {"whole frame", false, {0, 0, 12, 7}, 0}, {"empty region", false, {4, 4, 4, 6}, 0},
      {"red key held", false, {}, 1},           {"yuy2", true, {2, 1, 8, 6}, 0},
  };
  const EffectTable plain = WithoutRewrites();
  for (const Case& c : cases) {
    for (int m = 0; m < kEffectModeCount; ++m) {
      FrameStore fast, full;
      const VideoFormat format = c.yuy2 ? MakeYuy2Format(12, 7) : MakeBgr24Format(12, 7);
      ConfigureFrameStore(fast, format);
      ConfigureFrameStore(full, format);
      if (c.region != Region{}) fast.region = full.region = c.region;
      RecordingCalls fastCalls(fast), fullCalls(full);
      EffectState fastState, fullState;
      fastState.mode = fullState.mode = static_cast<EffectMode>(m);
      fastState.redKeyDown = fullState.redKeyDown = c.redKey;
      const size_t frameBytes = c.yuy2 ? fast.staging.size() : fast.PictureBytes();
      // Enough ticks to fill the history; a tick without a frame and a short frame
      // among them.
      for (unsigned tick = 0; tick < 8; ++tick) {
        const std::string at =
            std::string(c.name) + " mode " + std::to_string(m) + " tick " + std::to_string(tick);
        if (tick == 5) {
          fastCalls.QueueNoFrame();
          fullCalls.QueueNoFrame();
        } else {
          const auto frame = PatternBytes(tick == 6 ? frameBytes / 2 : frameBytes, 31 * tick);
          fastCalls.QueueFrame(frame);
          fullCalls.QueueFrame(frame);
        }
        RunFrameTick(fast, fastState, fastCalls, kEffectTable);
        RunFrameTick(full, fullState, fullCalls, plain);
        ExpectSameStores(fast, full, at);
      }
    }
  }
}

// The base notice's modal loop may change the mode after the arrival has left
// output to the effect: the new mode finds output as it always did.
TEST(TickPasses, AModeChangedDuringTheNoticeFindsOutputFilled) {
  const EffectTable plain = WithoutRewrites();
  struct Change {
    EffectMode to;
    int32_t redKey;
  };
  for (const Change& change : {Change{EffectMode::kPlain, 0}, Change{EffectMode::kSway, 0},
                               Change{EffectMode::kColourSwitch, 1}}) {
    FrameStore fast, full;
    testing::ConfigureBgr(fast, 10, 6);
    testing::ConfigureBgr(full, 10, 6);
    RecordingCalls fastCalls(fast), fullCalls(full);
    EffectState fastState, fullState;
    fastState.mode = fullState.mode = EffectMode::kNegative;
    fastCalls.onNotify = [&] {
      fastState.mode = change.to;
      fastState.redKeyDown = change.redKey;
    };
    fullCalls.onNotify = [&] {
      fullState.mode = change.to;
      fullState.redKeyDown = change.redKey;
    };
    for (unsigned tick = 0; tick < 3; ++tick) {
      const auto frame = PatternBytes(fast.PictureBytes(), 7 * tick);
      fastCalls.QueueFrame(frame);
      fullCalls.QueueFrame(frame);
      RunFrameTick(fast, fastState, fastCalls, kEffectTable);
      RunFrameTick(full, fullState, fullCalls, plain);
      ExpectSameStores(fast, full, "to mode " + std::to_string(static_cast<int>(change.to)));
    }
    EXPECT_EQ(fastCalls.Count("notify"), 1);
  }
}

// Between ticks history[0] shows output's picture; a frame arriving outside a tick
// leaves history[0] as it was.
TEST(TickPasses, AnArrivalOutsideATickKeepsHistory) {
  FrameStore s;
  testing::ConfigureBgr(s, 6, 4);
  RecordingCalls calls(s);
  EffectState state;
  state.mode = EffectMode::kNegative;
  calls.QueueFrame(PatternBytes(s.PictureBytes(), 1));
  RunFrameTick(s, state, calls, kEffectTable);
  const auto before = Bytes(s.output);
  ASSERT_EQ(Bytes(s.history[0]), before);
  const auto frame = PatternBytes(s.PictureBytes(), 9);
  OnFrameArrived(s, frame.data(), static_cast<uint32_t>(frame.size()), calls);
  EXPECT_EQ(Bytes(s.output), frame);
  EXPECT_EQ(Bytes(s.history[0]), before);
}

}  // namespace
}  // namespace lumiflic
