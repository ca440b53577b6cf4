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

// A compression code that is neither BI_RGB nor YUY2 gets no staging; its frames
// used to be converted from the missing staging buffer.
TEST(FuzzRegressions, FrameOfAnUnknownCompressionIsDropped) {
  for (uint32_t code : {0x00080000u, MakeFourcc('M', 'J', 'P', 'G'), 1u}) {
    VideoFormat f = MakeBgr24Format(123, 123);
    f.compression = code;
    FrameStore s;
    ASSERT_EQ(ConfigureFrameStore(s, f), ConfigureResult::kOk);
    ASSERT_TRUE(s.staging.empty());
    RecordingCalls calls(s);
    for (uint8_t counter : {0, 1}) {
      s.frameCounter = counter;
      const std::vector<uint8_t> frame = PatternBytes(123 * 123 * 3, 7);
      OnFrameArrived(s, frame.data(), static_cast<uint32_t>(frame.size()), calls);
      EXPECT_EQ(Bytes(s.current), std::vector<uint8_t>(s.current.size(), 0)) << code;
      EXPECT_EQ(Bytes(s.output), std::vector<uint8_t>(s.output.size(), 0)) << code;
    }
    EXPECT_EQ(calls.Count("notify"), 0);
  }
}

}  // namespace
}  // namespace lumiflic
