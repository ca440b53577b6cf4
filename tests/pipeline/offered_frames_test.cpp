/*
 * Checks the test helper that stands in for a capture source: a frame is offered first, and a
 * later GrabFrame copies it into the store's current picture. The tests overwrite that picture
 * between grabs to tell a new delivery from bytes left by the last one.
 */
#include "pipeline/offered_frames.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/cycle_fixture.h"

namespace lumiflic {
namespace {

using testing::Bytes;
using testing::ConfigureBgr;
using testing::PatternBytes;

TEST(OfferedFrames, AnOfferIsHandedOverByOneGrabOnly) {
  FrameStore s;
  ConfigureBgr(s, 4, 2);
  OfferedFrames calls(s);
  const std::vector<uint8_t> frame = PatternBytes(4 * 2 * 3, 1);
  calls.Offer(frame);
  calls.GrabFrame();
  EXPECT_EQ(Bytes(s.current), frame);
  const std::vector<uint8_t> other = PatternBytes(4 * 2 * 3, 9);
  // Without this overwrite the first frame would still be in current, and a wrongly repeated
  // delivery would look the same as none.
  std::copy(other.begin(), other.end(), s.current.data());
  calls.GrabFrame();
  EXPECT_EQ(Bytes(s.current), other) << "the second grab delivers nothing";
  // A grab that delivers nothing is counted too.
  EXPECT_EQ(calls.grabs, 2u);
}

TEST(OfferedFrames, AStandingOfferIsHandedOverByEveryGrabUntilWithdrawn) {
  FrameStore s;
  ConfigureBgr(s, 4, 2);
  OfferedFrames calls(s);
  const std::vector<uint8_t> frame = PatternBytes(4 * 2 * 3, 3);
  calls.OfferEveryGrab(frame);
  for (int i = 0; i < 3; ++i) {
    s.current.data()[0] = 0xEE;
    calls.GrabFrame();
    EXPECT_EQ(Bytes(s.current), frame) << "grab " << i;
  }
  calls.Withdraw();
  s.current.data()[0] = 0xEE;
  calls.GrabFrame();
  EXPECT_EQ(s.current.data()[0], 0xEE);
}

// An empty delivery still runs the arrival: the second one registers the base from
// the picture already in current, and the notice comes inside the grab.
TEST(OfferedFrames, AnEmptyDeliveryRunsTheArrivalOnTheStoresPicture) {
  FrameStore s;
  ConfigureBgr(s, 4, 2);
  OfferedFrames calls(s);
  calls.OfferEveryGrab(nullptr, 0);
  const std::vector<uint8_t> picture = PatternBytes(4 * 2 * 3, 5);
  std::copy(picture.begin(), picture.end(), s.current.data());
  // With the counter already at 1, this single grab acts as the second arrival.
  s.frameCounter = 1;
  calls.GrabFrame();
  EXPECT_EQ(calls.notices, 1u);
  EXPECT_EQ(Bytes(s.base), picture);
}

}  // namespace
}  // namespace lumiflic
