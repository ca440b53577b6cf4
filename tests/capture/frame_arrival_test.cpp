#include "capture/frame_arrival.h"

#include <gtest/gtest.h>

#include "support/arrival_counter.h"

namespace lumiflic::testing {
namespace {

TEST(NewestFrame, OnlyAnEmptySlotWakesAndANewerFramePutsTheOlderOut) {
  ArrivalCounter arrivals;
  NewestFrame<int> slot;
  slot.SetListener(&arrivals);
  EXPECT_FALSE(slot.Put({1, 100}));
  EXPECT_EQ(arrivals.Wakes(), 1);
  // The tick has not come yet: the newer frames replace the older, no second wake.
  const auto out = slot.Put({2, 200});
  ASSERT_TRUE(out);
  EXPECT_EQ(out->item, 1);  // handed back for the camera to reuse
  slot.Put({3, 300});
  EXPECT_EQ(arrivals.Wakes(), 1);
  const auto taken = slot.Take();
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->item, 3);
  EXPECT_EQ(taken->captureNs, 300);
  EXPECT_FALSE(slot.Take());  // nothing queued behind it
  EXPECT_EQ(slot.Arrived(), 3u);
  EXPECT_EQ(slot.Dropped(), 2u);
  // Emptied: the next frame wakes again.
  slot.Put({4, 400});
  EXPECT_EQ(arrivals.Wakes(), 2);
}

TEST(NewestFrame, AListenerSetWhileAFrameWaitsIsWokenAtOnceAndNoneAfterRemoval) {
  NewestFrame<int> slot;
  slot.Put({1, 100});  // nobody listening yet
  ArrivalCounter arrivals;
  slot.SetListener(&arrivals);
  EXPECT_EQ(arrivals.Wakes(), 1);
  slot.Take();
  slot.SetListener(nullptr);
  slot.Put({2, 200});
  EXPECT_EQ(arrivals.Wakes(), 1);
}

}  // namespace
}  // namespace lumiflic::testing
