#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "background/compose.h"

namespace lumiflic::background {
namespace {

// The fast blend against its plain form: random rows of lengths around the
// kernel's 32-byte step, every pair of row weights, runs of whole person between.
TEST(BackgroundBlendRows, FastFormGivesThePlainFormsBytes) {
  std::mt19937 random(5);
  std::uniform_int_distribution<int> byte(0, 255), coin(0, 3);
  for (size_t n : {size_t(0), size_t(1), size_t(31), size_t(32), size_t(33), size_t(95), size_t(96),
                   size_t(97), size_t(1000)}) {
    std::vector<uint8_t> a0(n), a1(n), c0(n), c1(n), out(n);
    for (size_t i = 0; i < n; ++i) {
      // A quarter whole person on both rows, so that the fast form's skip runs.
      const bool person = (i / 32) % 4 == 1 && coin(random) != 0;
      a0[i] = person ? 255 : uint8_t(byte(random));
      a1[i] = person ? 255 : uint8_t(byte(random));
      c0[i] = uint8_t(byte(random));
      c1[i] = uint8_t(byte(random));
      out[i] = uint8_t(byte(random));
    }
    for (int fa = 0; fa < 8; ++fa) {
      for (int fc = 0; fc < 16; ++fc) {
        const RowBlend blend{a0.data(), a1.data(), fa, c0.data(), c1.data(), fc};
        std::vector<uint8_t> plain = out, fast = out;
        BlendRowPlain(plain.data(), blend, n);
        BlendRow(fast.data(), blend, n);
        ASSERT_EQ(plain, fast) << "n " << n << " fa " << fa << " fc " << fc;
      }
    }
  }
}

// The plain form's rounding at its ends: alpha 255 keeps the picture, 0 takes the
// background, and halfway rounds to nearest.
TEST(BackgroundBlendRows, PlainFormEnds) {
  struct Case {
    uint8_t out, alpha, back, want;
  };
  const Case cases[] = {
      {200, 255, 10, 200}, {200, 0, 10, 10}, {255, 128, 0, 128}, {0, 128, 255, 127}};
  for (const Case& c : cases) {
    uint8_t out = c.out;
    const RowBlend blend{&c.alpha, &c.alpha, 0, &c.back, &c.back, 0};
    BlendRowPlain(&out, blend, 1);
    EXPECT_EQ(out, c.want) << int(c.out) << " " << int(c.alpha) << " " << int(c.back);
  }
}

}  // namespace
}  // namespace lumiflic::background
