/*
 * Checks the short texts that show byte counts, pixel format codes and frame rates to a reader.
 * Each function is called on plain numbers and its whole result compared, with cases at the
 * rounding edges, at zero and at the largest values.
 */
#include "pipeline/unit_texts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

#include "pipeline/video_format.h"

namespace lumiflic {
namespace {

TEST(ByteSizeText, MebibytesAndTenthsOfGibibytes) {
  // Tenths are cut, not rounded: 58700000000 bytes are about 54.67 GiB and show as 54.6.
  const std::pair<uint64_t, const char*> cases[] = {
      {0, "0 MiB"},
      {(uint64_t{1} << 20) - 1, "0 MiB"},
      {uint64_t{436207616}, "416 MiB"},
      {uint64_t{1} << 30, "1.0 GiB"},
      {uint64_t{58700000000}, "54.6 GiB"},
      {(uint64_t{24} << 30) - 1, "23.9 GiB"},
      // The largest count: no product on the way overflows.
      {UINT64_MAX, "17179869183.9 GiB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(ByteSizeText(bytes), text) << bytes;
}

TEST(FourccText, LettersInByteOrderAndUnprintableBytesAsQuestionMarks) {
  EXPECT_EQ(FourccText(MakeFourcc('Y', 'U', 'Y', 'V')), "YUYV");
  EXPECT_EQ(FourccText(MakeFourcc('B', 'G', 'R', '3')), "BGR3");
  EXPECT_EQ(FourccText(0), "????");
  EXPECT_EQ(FourccText(MakeFourcc('M', 'J', '\x7F', '\xC3')), "MJ??");
}

TEST(FrameRateText, WholeFramesOrTenthsTruncated) {
  struct Case {
    uint32_t numerator, denominator;
    const char* text;
  };
  // The pair is a frame interval, so the rate is denominator over numerator: 30000 / 1001 is about
  // 29.97 and is cut to 29.9. A zero numerator gives an empty text instead of a division.
  const Case cases[] = {
      {1, 30, "30 fps"}, {2, 15, "7.5 fps"}, {1001, 30000, "29.9 fps"},
      {1, 0, "0 fps"},   {3, 1, "0.3 fps"},  {1, UINT32_MAX, "4294967295 fps"},
      {0, 30, ""},  // the device reports no interval
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FrameRateText(c.numerator, c.denominator), c.text)
        << c.numerator << "/" << c.denominator;
  }
}

}  // namespace
}  // namespace lumiflic
