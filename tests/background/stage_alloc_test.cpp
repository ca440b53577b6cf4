#include <gtest/gtest.h>

#include "background/background_stage.h"
#include "effects/effects.h"
#include "pipeline/frame_cycle.h"
#include "pipeline/offered_frames.h"
#include "support/counting_allocator.h"

namespace lumiflic {
namespace {

// Ticks with the stage on, in both choices and every mode, allocate nothing: its
// arrays are the store's and its scratch the stage's own.
TEST(BackgroundStageAllocations, TicksAllocateNothing) {
  FrameStore store;
  ASSERT_EQ(ConfigureFrameStore(store, MakeBgr24Format(320, 240)), ConfigureResult::kOk);
  std::vector<uint8_t> frame(store.PictureBytes());
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = uint8_t(i * 7 / 3);
  OfferedFrames calls(store);
  calls.OfferEveryGrab(frame);
  EffectState state;
  BackgroundStage stage;
  stage.Choose(BackgroundChoice::kBlur);
  // The first ticks set up the base; the replacement is prepared before counting.
  for (int t = 0; t < 3; ++t) RunFrameTick(store, state, calls, kEffectTable, &stage);
  for (BackgroundChoice choice : {BackgroundChoice::kBlur, BackgroundChoice::kReplace}) {
    stage.Choose(choice);
    stage.Prepare(store);
    const long allocations = CountAllocations([&] {
      for (int m = 0; m < kEffectModeCount; ++m) {
        state.mode = static_cast<EffectMode>(m);
        for (int t = 0; t < 3; ++t) {
          frame[size_t(t) * 1000] ^= 0x55;
          RunFrameTick(store, state, calls, kEffectTable, &stage);
        }
      }
    });
    EXPECT_EQ(allocations, 0) << BackgroundChoiceName(choice);
  }
}

}  // namespace
}  // namespace lumiflic
