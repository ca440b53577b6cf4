#include "pipeline/bgr_to_yuyv.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "pipeline/simd.h"

namespace lumiflic {
namespace {

using ConvertFn = void (*)(const uint8_t*, uint8_t*, uint16_t, uint16_t);

struct PairCase {
  uint8_t bgr[6];
  YuyvPair expected;
};

class BgrToYuyvPair : public ::testing::TestWithParam<PairCase> {};

TEST_P(BgrToYuyvPair, GivesTheDefinedBytes) {
  const PairCase& c = GetParam();
  EXPECT_EQ(BgrPairToYuyv(c.bgr), c.expected);
  for (ConvertFn form : {ConvertBgrToYuyvPlain, ConvertBgrToYuyv}) {
    uint8_t out[4] = {};
    form(c.bgr, out, 2, 1);
    EXPECT_EQ((YuyvPair{out[0], out[1], out[2], out[3]}), c.expected);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Colours, BgrToYuyvPair,
    ::testing::Values(PairCase{{0, 0, 0, 0, 0, 0}, {16, 128, 16, 128}},                // black
                      PairCase{{255, 255, 255, 255, 255, 255}, {235, 128, 235, 128}},  // white
                      PairCase{{128, 128, 128, 128, 128, 128}, {126, 128, 126, 128}},  // grey
                      PairCase{{255, 0, 0, 255, 0, 0}, {41, 240, 41, 110}},            // blue
                      PairCase{{0, 255, 0, 0, 255, 0}, {144, 54, 144, 34}},            // green
                      PairCase{{0, 0, 255, 0, 0, 255}, {82, 90, 82, 240}},             // red
                      // Two colours: chroma from the pair's sums 210, 120, 80.
                      PairCase{{10, 20, 30, 200, 100, 50}, {35, 151, 99, 116}},
                      // Chroma from the exact mean: B 255 and 254 give U 239 (254.5), not 240.
                      PairCase{{255, 0, 0, 254, 0, 0}, {41, 239, 41, 110}}));

// The plain form and the one the program runs, plus AVX2 and AVX-512 where the
// processor has them.
void ExpectFormsEqualPlain(const std::vector<uint8_t>& src, uint16_t width, uint16_t height,
                           const char* what) {
  std::vector<uint8_t> plain(size_t{width} * height * 2 + 64, 0xA5), fast(plain.size(), 0xA5);
  ConvertBgrToYuyvPlain(src.data(), plain.data(), width, height);
  ConvertBgrToYuyv(src.data(), fast.data(), width, height);
  ASSERT_EQ(fast, plain) << "dispatched, " << what;
  if (CpuHasAvx2()) {
    std::fill(fast.begin(), fast.end(), 0xA5);
    ConvertBgrToYuyvAvx2(src.data(), fast.data(), width, height);
    ASSERT_EQ(fast, plain) << "avx2, " << what;
  }
  if (CpuHasAvx512()) {
    std::fill(fast.begin(), fast.end(), 0xA5);
    ConvertBgrToYuyvAvx512(src.data(), fast.data(), width, height);
    ASSERT_EQ(fast, plain) << "avx512, " << what;
  }
}

TEST(BgrToYuyvExhaustive, EveryColourAsAPairEqualsPlain) {
  // For each B, a 512 x 256 picture whose row G holds every R as a pair of two equal
  // pixels: all 2^24 colours through Y, U and V.
  constexpr uint16_t kWidth = 512, kHeight = 256;
  std::vector<uint8_t> src(size_t{kWidth} * kHeight * 3);
  for (int b = 0; b < 256; ++b) {
    for (int g = 0; g < kHeight; ++g) {
      for (int x = 0; x < kWidth; ++x) {
        uint8_t* p = &src[(size_t{static_cast<size_t>(g)} * kWidth + x) * 3];
        p[0] = static_cast<uint8_t>(b), p[1] = static_cast<uint8_t>(g);
        p[2] = static_cast<uint8_t>(x / 2);
      }
    }
    ExpectFormsEqualPlain(src, kWidth, kHeight, ("B=" + std::to_string(b)).c_str());
  }
}

TEST(BgrToYuyvExhaustive, EveryPairOfBytesInEachComponentEqualsPlain) {
  // Row a, pair k: B takes (a, k), G (k, a) and R (a ^ k, 255 - k), so that each
  // component's mean sees all 2^16 byte pairs.
  constexpr uint16_t kWidth = 512, kHeight = 256;
  std::vector<uint8_t> src(size_t{kWidth} * kHeight * 3);
  for (int a = 0; a < kHeight; ++a) {
    for (int k = 0; k < kWidth / 2; ++k) {
      uint8_t* p = &src[(size_t{static_cast<size_t>(a)} * kWidth + 2 * k) * 3];
      const uint8_t pixels[6] = {static_cast<uint8_t>(a),     static_cast<uint8_t>(k),
                                 static_cast<uint8_t>(a ^ k), static_cast<uint8_t>(k),
                                 static_cast<uint8_t>(a),     static_cast<uint8_t>(255 - k)};
      std::copy(pixels, pixels + 6, p);
    }
  }
  ExpectFormsEqualPlain(src, kWidth, kHeight, "byte pairs");
}

TEST(BgrToYuyvAvx2, RandomRowsAtEveryTailLengthEqualPlain) {
  if (!CpuHasAvx2()) GTEST_SKIP() << "no AVX2 on this processor: the AVX2 form is not run";
  // Widths around the 16- and 32-pixel rounds and the 18 pixels the last load
  // needs, odd ones included.
  std::mt19937 rng(14);
  for (uint16_t w = 1; w <= 70; ++w) {
    for (uint16_t h : {uint16_t{1}, uint16_t{3}}) {
      std::vector<uint8_t> src(size_t{w} * h * 3);
      for (auto& b : src) b = static_cast<uint8_t>(rng());
      ExpectFormsEqualPlain(src, w, h, ("width " + std::to_string(w)).c_str());
    }
  }
  std::vector<uint8_t> big(size_t{641} * 479 * 3);
  for (auto& b : big) b = static_cast<uint8_t>(rng());
  ExpectFormsEqualPlain(big, 641, 479, "641 x 479");
}

TEST(BgrToYuyvFrame, BottomUpRowsBecomeTopDown) {
  // Buffer row 0 is the picture's bottom row, so it is the last YUYV row.
  const std::vector<uint8_t> src = {0, 0, 0, 0, 0, 0, 255, 255, 255, 255, 255, 255};
  const std::vector<uint8_t> expected = {235, 128, 235, 128, 16, 128, 16, 128};
  for (ConvertFn form : {ConvertBgrToYuyvPlain, ConvertBgrToYuyv}) {
    std::vector<uint8_t> out(8);
    form(src.data(), out.data(), 2, 2);
    EXPECT_EQ(out, expected);
  }
}

TEST(BgrToYuyvFrame, OddWidthDropsTheLastColumn) {
  // 3 x 2: rows of 9 source bytes, 4 YUYV bytes; the third pixel (red) is not used.
  const std::vector<uint8_t> src = {255, 255, 255, 255, 255, 255, 0, 0, 255,  // bottom row
                                    0,   0,   0,   0,   0,   0,   0, 0, 255};
  std::vector<uint8_t> out(10, 0xA5);
  ConvertBgrToYuyv(src.data(), out.data(), 3, 2);
  EXPECT_EQ(out, (std::vector<uint8_t>{16, 128, 16, 128, 235, 128, 235, 128, 0xA5, 0xA5}));
}

TEST(BgrToYuyvFrame, WidthOneOrHeightZeroWritesNothing) {
  const std::vector<uint8_t> src(12, 200);
  for (auto [w, h] : {std::pair<uint16_t, uint16_t>{1, 4}, {4, 0}}) {
    std::vector<uint8_t> out(16, 0xA5);
    ConvertBgrToYuyv(src.data(), out.data(), w, h);
    EXPECT_EQ(out, std::vector<uint8_t>(16, 0xA5)) << w << " x " << h;
  }
}

}  // namespace
}  // namespace lumiflic
