// Inputs found by the fuzz targets in fuzz/, kept as plain cases.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "support/cycle_fixture.h"

namespace lumiflic {
namespace {

using testing::Bytes;
using testing::PatternBytes;
using testing::RecordingCalls;

// A layout that is neither BGR24 nor YUY2 gets no staging; its frames used to be
// converted from the missing staging buffer.
TEST(FuzzRegressions, FrameOfAnUnknownLayoutIsDropped) {
  for (uint32_t rowBytes : {123u * 3, 123u * 2, 0u}) {
    const VideoFormat f{PixelLayout::kOther, 123, 123, rowBytes};
    FrameStore s;
    ASSERT_EQ(ConfigureFrameStore(s, f), ConfigureResult::kOk);
    ASSERT_TRUE(s.staging.empty());
    RecordingCalls calls(s);
    for (uint8_t counter : {0, 1}) {
      s.frameCounter = counter;
      const std::vector<uint8_t> frame = PatternBytes(123 * 123 * 3, 7);
      OnFrameArrived(s, frame.data(), static_cast<uint32_t>(frame.size()), calls);
      EXPECT_EQ(Bytes(s.current), std::vector<uint8_t>(s.current.size(), 0)) << rowBytes;
      EXPECT_EQ(Bytes(s.output), std::vector<uint8_t>(s.output.size(), 0)) << rowBytes;
    }
    EXPECT_EQ(calls.Count("notify"), 0);
  }
}

}  // namespace
}  // namespace lumiflic
