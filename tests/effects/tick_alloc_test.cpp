// No tick allocates, in any mode, for either camera format: the allocator is
// replaced (support/counting_allocator.h) so that every malloc, calloc, realloc and
// operator new is counted while the ticks run.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include "effects/effects.h"
#include "effects/keys.h"
#include "pipeline/frame_cycle.h"
#include "pipeline/offered_frames.h"
#include "support/counting_allocator.h"

namespace lumiflic {
namespace {

struct Camera {
  const char* name;
  VideoFormat (*format)(int32_t, int32_t);
  int bytesPerPixel;
};

TEST(TickAllocations, NoTickAllocatesInAnyMode) {
  const Camera cameras[] = {{"bgr24", MakeBgr24Format, 3}, {"yuy2", MakeYuy2Format, 2}};
  const struct { int width, height; } sizes[] = {{64, 48}, {33, 21}};
  for (const Camera& camera : cameras) {
    for (const auto& size : sizes) {
      FrameStore store;
      ASSERT_EQ(ConfigureFrameStore(store, camera.format(size.width, size.height)),
                ConfigureResult::kOk);
      std::vector<uint8_t> frame(size_t{static_cast<size_t>(size.width)} * size.height *
                                 camera.bytesPerPixel);
      for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i * 37 + i / 7);
      OfferedFrames calls(store);
      calls.OfferEveryGrab(frame);
      EffectState state;
      for (int mode = 0; mode < kEffectModeCount; ++mode) {
        state.mode = static_cast<EffectMode>(mode);
        // Once outside the count, so that one-time set-up (tables, the choice of
        // kernels) is not taken for a tick's allocation.
        RunFrameTick(store, state, calls, kEffectTable);

        gAllocations = 0;
        gCounting = true;
        for (int tick = 0; tick < 40; ++tick) {
          // The paths a run takes: keys, parameters, a re-registered base, a region change.
          if (tick == 5) HandleKeyDown(state, EffectKey::kR);
          if (tick == 10) HandleKeyDown(state, EffectKey::kLeft);
          if (tick == 12) HandleKeyDown(state, EffectKey::kRight);
          if (tick == 15) HandleKeyUp(state, EffectKey::kR);
          if (tick == 20) RestartBaseRegistration(store);
          if (tick == 30) store.region = Region{2, 3, size.width - 4, size.height - 2};
          RunFrameTick(store, state, calls, kEffectTable);
        }
        gCounting = false;
        EXPECT_EQ(gAllocations, 0)
            << camera.name << " " << size.width << "x" << size.height << " mode " << mode;
        store.region = Region{0, 0, size.width - 1, size.height - 1};
      }
    }
  }
}

TEST(TickAllocations, TheCountSeesAnAllocation) {
  // The vector and its storage.
  EXPECT_EQ(CountAllocations([] { delete new std::vector<uint8_t>(100); }), 2);
}

}  // namespace
}  // namespace lumiflic
