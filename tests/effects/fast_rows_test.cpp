// Each fast row kernel against its plain form, and the relief effects' one-sweep form
// against their passes one after the other: exhaustively where the inputs that
// matter are few, on random rows of many widths (block tails, odd widths, offsets
// off any alignment) otherwise.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "effects/bgr_avx2.h"
#include "effects/colour.h"
#include "effects/relief.h"
#include "effects/trail.h"
#include "pipeline/frame_store.h"
#include "pipeline/simd.h"

namespace lumiflic {
namespace {

using Bytes = std::vector<uint8_t>;

// Without AVX2 a fast form is its plain form: nothing to compare, and the test says so.
#define SKIP_WITHOUT_AVX2() \
  if (!CpuHasAvx2()) GTEST_SKIP() << "no AVX2 on this processor: only the plain forms run here"

Bytes RandomBytes(std::mt19937& rng, size_t n) {
  Bytes v(n);
  for (auto& b : v) b = static_cast<uint8_t>(rng());
  return v;
}

#if defined(__x86_64__)
// q[x] = the vector form's x / d for every x in 0..max, 16 lanes at a time.
template <__m256i (*kDiv)(__m256i)>
LUMIFLIC_AVX2 std::vector<uint16_t> VectorQuotients(int max) {
  std::vector<uint16_t> q(static_cast<size_t>(max) + 16);
  for (int x = 0; x <= max; x += 16) {
    const __m256i v =
        _mm256_add_epi16(_mm256_set1_epi16(static_cast<int16_t>(x)),
                         _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(&q[static_cast<size_t>(x)]), kDiv(v));
  }
  return q;
}

TEST(FastRows, VectorDivisionsAreExactOverTheirRanges) {
  if (!CpuHasAvx2()) GTEST_SKIP() << "no AVX2 here";
  const struct {
    const char* name;
    std::vector<uint16_t> q;
    int divisor, max;
  } cases[] = {
      {"/ 100", VectorQuotients<avx2::Div100>(100 * 255), 100, 100 * 255},  // gray sums
      {"/ 25", VectorQuotients<avx2::Div25>(25 * 255), 25, 25 * 255},       // afterimage sums
      {"/ 255", VectorQuotients<avx2::Div255>(65535 - 15), 255, 65535},     // every 16-bit x
  };
  for (const auto& c : cases) {
    for (int x = 0; x <= c.max; ++x) ASSERT_EQ(c.q[x], x / c.divisor) << x << " " << c.name;
  }
}
#endif

// Byte counts around the 32-byte blocks, including none and odd ones.
const size_t kCounts[] = {0, 1, 2, 3, 31, 32, 33, 63, 64, 65, 95, 96, 97, 191, 1000, 1917, 5757};
// Starting offsets, so that loads and stores fall anywhere.
const size_t kOffsets[] = {0, 1, 3, 5};

TEST(FastRows, HalfBlendEqualsPlainForEveryPairOfBytes) {
  SKIP_WITHOUT_AVX2();
  Bytes a(65536), b(65536);
  for (size_t i = 0; i < a.size(); ++i) {
    a[i] = static_cast<uint8_t>(i);
    b[i] = static_cast<uint8_t>(i >> 8);
  }
  Bytes fast(a.size()), plain(a.size());
  TrailAvx2Forms().half(a.data(), b.data(), fast.data(), a.size());
  BlendHalfRowReference(a.data(), b.data(), plain.data(), a.size());
  EXPECT_EQ(fast, plain);
}

TEST(FastRows, AfterimageBlendEqualsPlainForEverySum) {
  SKIP_WITHOUT_AVX2();
  // One column for every weighted sum 0..6375, which is all the quotient depends on.
  constexpr int kMaxSum = 25 * 255;
  Bytes in[5];
  for (auto& v : in) v.resize(kMaxSum + 1);
  const int weights[5] = {9, 7, 5, 3, 1};
  for (int s = 0; s <= kMaxSum; ++s) {
    int rest = s;
    for (int k = 0; k < 5; ++k) {
      const int v = std::min(255, rest / weights[k]);
      in[k][s] = static_cast<uint8_t>(v);
      rest -= v * weights[k];
    }
    ASSERT_EQ(rest, 0) << s;
  }
  Bytes fast(kMaxSum + 1), plain(kMaxSum + 1);
  TrailAvx2Forms().afterimage(in[0].data(), in[1].data(), in[2].data(), in[3].data(), in[4].data(),
                              fast.data(), fast.size());
  BlendAfterimageRowReference(in[0].data(), in[1].data(), in[2].data(), in[3].data(), in[4].data(),
                              plain.data(), plain.size());
  EXPECT_EQ(fast, plain);
}

TEST(FastRows, TrailBlendsEqualPlainOnRandomRows) {
  SKIP_WITHOUT_AVX2();
  std::mt19937 rng(9);
  for (size_t count : kCounts) {
    for (size_t off : kOffsets) {
      Bytes in[5];
      for (auto& v : in) v = RandomBytes(rng, count + off);
      const Bytes canvas = RandomBytes(rng, count + off + 8);
      Bytes fast = canvas, plain = canvas;
      TrailAvx2Forms().half(in[0].data() + off, in[1].data() + off, fast.data() + off, count);
      BlendHalfRowReference(in[0].data() + off, in[1].data() + off, plain.data() + off, count);
      ASSERT_EQ(fast, plain) << "half, " << count << " bytes at +" << off;
      TrailAvx2Forms().afterimage(in[0].data() + off, in[1].data() + off, in[2].data() + off,
                                  in[3].data() + off, in[4].data() + off, fast.data() + off, count);
      BlendAfterimageRowReference(in[0].data() + off, in[1].data() + off, in[2].data() + off,
                                  in[3].data() + off, in[4].data() + off, plain.data() + off,
                                  count);
      ASSERT_EQ(fast, plain) << "afterimage, " << count << " bytes at +" << off;
      // In place, over the live picture.
      Bytes fastIn = in[0], plainIn = in[0];
      TrailAvx2Forms().half(fastIn.data() + off, in[1].data() + off, fastIn.data() + off, count);
      BlendHalfRowReference(plainIn.data() + off, in[1].data() + off, plainIn.data() + off, count);
      ASSERT_EQ(fastIn, plainIn) << "half in place, " << count << " bytes at +" << off;
      fastIn = plainIn = in[0];
      TrailAvx2Forms().afterimage(fastIn.data() + off, in[1].data() + off, in[2].data() + off,
                                  in[3].data() + off, in[4].data() + off, fastIn.data() + off,
                                  count);
      BlendAfterimageRowReference(plainIn.data() + off, in[1].data() + off, in[2].data() + off,
                                  in[3].data() + off, in[4].data() + off, plainIn.data() + off,
                                  count);
      ASSERT_EQ(fastIn, plainIn) << "afterimage in place, " << count << " bytes at +" << off;
    }
  }
}

// Pixel counts around the 32-pixel blocks of the B,G,R kernels.
const int32_t kPixelCounts[] = {0, 1, 2, 31, 32, 33, 63, 64, 65, 97, 319, 639, 1919};

// Every B,G,R pixel once: 2^24 pixels in one row.
Bytes AllPixels() {
  Bytes row(3 * (size_t{1} << 24));
  for (uint32_t i = 0; i < (1u << 24); ++i) {
    row[3 * i] = static_cast<uint8_t>(i);
    row[3 * i + 1] = static_cast<uint8_t>(i >> 8);
    row[3 * i + 2] = static_cast<uint8_t>(i >> 16);
  }
  return row;
}

using MapRow = void (*)(const uint8_t*, uint8_t*, int32_t);
struct MapCase {
  const char* name;
  MapRow fast, plain;
};
// The AVX2 forms by name against the plain forms.
std::vector<MapCase> MapCases() {
  const ColourRowsAvx2 avx2 = ColourAvx2Forms();
  return {{"gray", avx2.gray, GrayRowReference},
          {"sepia", avx2.sepia, SepiaRowReference},
          {"negative", avx2.negative, NegativeRowReference},
          {"green", avx2.green, GreenRowReference},
          {"blue", avx2.blue, BlueRowReference}};
}

TEST(FastRows, ColourRowsEqualPlainForEveryPixel) {
  SKIP_WITHOUT_AVX2();
  const Bytes src = AllPixels();
  const auto count = static_cast<int32_t>(src.size() / 3);
  Bytes fast(src.size()), plain(src.size());
  for (const MapCase& c : MapCases()) {
    c.fast(src.data(), fast.data(), count);
    c.plain(src.data(), plain.data(), count);
    EXPECT_TRUE(fast == plain) << c.name;
  }
}

TEST(FastRows, ColourRowsEqualPlainOnRandomRows) {
  SKIP_WITHOUT_AVX2();
  const ColourRowsAvx2 avx2 = ColourAvx2Forms();
  const std::vector<MapCase> kMapCases = MapCases();
  std::mt19937 rng(11);
  for (int32_t count : kPixelCounts) {
    for (size_t off : kOffsets) {
      const Bytes src = RandomBytes(
          rng, off + 3 * static_cast<size_t>(
                             count));  // no slack: a read past the row shows under a sanitizer
      const Bytes canvas = RandomBytes(rng, src.size() + 8);
      for (const MapCase& c : kMapCases) {
        Bytes fast = canvas, plain = canvas;
        c.fast(src.data() + off, fast.data() + off, count);
        c.plain(src.data() + off, plain.data() + off, count);
        ASSERT_EQ(fast, plain) << c.name << ", " << count << " pixels at +" << off;
      }
      for (const MapCase& c : kMapCases) {
        Bytes fast = src, plain = src;
        c.fast(fast.data() + off, fast.data() + off, count);
        c.plain(plain.data() + off, plain.data() + off, count);
        ASSERT_EQ(fast, plain) << c.name << " in place, " << count << " pixels at +" << off;
      }
      for (int keys = 0; keys < 8; ++keys) {
        const bool b = keys & 1, g = keys & 2, r = keys & 4;
        Bytes fast = src, plain = src;
        avx2.mask(fast.data() + off, count, b, g, r);
        ColourMaskRowReference(plain.data() + off, count, b, g, r);
        ASSERT_EQ(fast, plain) << "mask " << keys << ", " << count << " pixels at +" << off;
      }
    }
  }
}

// Three picture rows with a pixel of margin each side, as the relief kernels read
// them. Bytes are random, 0 or 255 (to reach the clamps), and the channels of a
// pixel differ, so a form that read G or R instead of B would show.
struct ThreeRows {
  Bytes rows[3];
  ThreeRows(std::mt19937& rng, int32_t count) {
    for (auto& r : rows) {
      r = RandomBytes(rng, 3 * (static_cast<size_t>(count) + 2));
      for (auto& b : r) {
        const unsigned pick = rng() % 4;
        if (pick == 0) b = 0;
        if (pick == 1) b = 255;
      }
    }
  }
  const uint8_t* at(int k) const { return rows[k].data() + 3; }
};

TEST(FastRows, SmoothRowEqualsPlainOnRandomRows) {
  SKIP_WITHOUT_AVX2();
  std::mt19937 rng(12);
  for (int32_t count : kPixelCounts) {
    for (int round = 0; round < 4; ++round) {
      const ThreeRows in(rng, count);
      const Bytes canvas = RandomBytes(rng, 3 * static_cast<size_t>(count) + 8);
      Bytes fast = canvas, plain = canvas;
      ReliefAvx2Forms().smooth(in.at(0), in.at(1), in.at(2), fast.data(), count);
      SmoothRowReference(in.at(0), in.at(1), in.at(2), plain.data(), count);
      ASSERT_EQ(fast, plain) << count << " pixels";
    }
  }
}

TEST(FastRows, ReliefKernelsEqualPlainAtEveryStrength) {
  SKIP_WITHOUT_AVX2();
  // Strengths outside 1..5 too: the 16-bit products then wrap, as in the plain form.
  using KernelRow =
      void (*)(const uint8_t*, const uint8_t*, const uint8_t*, uint8_t*, int32_t, int8_t);
  const struct {
    const char* name;
    KernelRow fast, plain;
  } kernels[] = {{"woodcut", ReliefAvx2Forms().woodcut, WoodcutRowReference},
                 {"engraving", ReliefAvx2Forms().engraving, EngravingRowReference}};
  std::mt19937 rng(13);
  for (int32_t count : kPixelCounts) {
    const ThreeRows in(rng, count);
    const Bytes canvas = RandomBytes(rng, 3 * static_cast<size_t>(count) + 8);
    for (int strength = -128; strength <= 127; ++strength) {
      for (const auto& k : kernels) {
        Bytes fast = canvas, plain = canvas;
        const auto s = static_cast<int8_t>(strength);
        k.fast(in.at(0), in.at(1), in.at(2), fast.data(), count, s);
        k.plain(in.at(0), in.at(1), in.at(2), plain.data(), count, s);
        ASSERT_EQ(fast, plain) << k.name << ", " << count << " pixels, strength " << strength;
      }
    }
    // Written over the middle row it reads, the plain form sees its own results.
    for (const auto& k : kernels) {
      ThreeRows fast = in, plain = in;
      k.fast(fast.at(0), fast.at(1), fast.at(2), fast.rows[1].data() + 3, count, 3);
      k.plain(plain.at(0), plain.at(1), plain.at(2), plain.rows[1].data() + 3, count, 3);
      ASSERT_EQ(fast.rows[1], plain.rows[1]) << k.name << " in place, " << count << " pixels";
    }
    {
      ThreeRows fast = in, plain = in;
      ReliefAvx2Forms().smooth(fast.at(0), fast.at(1), fast.at(2), fast.rows[1].data() + 3, count);
      SmoothRowReference(plain.at(0), plain.at(1), plain.at(2), plain.rows[1].data() + 3, count);
      ASSERT_EQ(fast.rows[1], plain.rows[1]) << "smooth in place, " << count << " pixels";
    }
  }
}

TEST(FastRows, ReliefSweepEqualsThePassesOnRandomFramesAndRegions) {
  // Whatever output holds at the start (a tick without a frame leaves the last
  // relief there), and regions from empty to the whole frame.
  std::mt19937 rng(14);
  const struct { int w, h; } sizes[] = {{1, 1}, {2, 5}, {37, 23}, {70, 40}};
  using Apply = void (*)(FrameStore&, int8_t);
  const struct {
    const char* name;
    Apply fast, plain;
  } effects[] = {{"woodcut", ApplyWoodcut, ApplyWoodcutReference},
                 {"engraving", ApplyEngraving, ApplyEngravingReference}};
  for (const auto& size : sizes) {
    FrameStore fast, plain;
    ASSERT_EQ(ConfigureFrameStore(fast, MakeBgr24Format(size.w, size.h)), ConfigureResult::kOk);
    ASSERT_EQ(ConfigureFrameStore(plain, MakeBgr24Format(size.w, size.h)), ConfigureResult::kOk);
    for (int round = 0; round < 40; ++round) {
      const auto pick = [&](int n) { return static_cast<int32_t>(rng() % (n + 1)); };
      Region region{pick(size.w), pick(size.h), pick(size.w), pick(size.h)};
      if (round == 0) region = Region{0, 0, size.w, size.h};
      if (round == 1) region = Region{0, 0, size.w - 1, size.h - 1};
      const Bytes current = RandomBytes(rng, fast.PictureBytes());
      const Bytes output = round % 2 == 0 ? current : RandomBytes(rng, fast.PictureBytes());
      for (const auto& e : effects) {
        for (FrameStore* s : {&fast, &plain}) {
          s->region = region;
          std::copy(current.begin(), current.end(), s->current.data());
          std::copy(output.begin(), output.end(), s->output.data());
        }
        const auto strength = static_cast<int8_t>(1 + round % 5);
        e.fast(fast, strength);
        e.plain(plain, strength);
        const auto bytes = [](const PictureBuffer& p) {
          return Bytes(p.data(), p.data() + p.size());
        };
        ASSERT_EQ(bytes(fast.output), bytes(plain.output))
            << e.name << " output, " << size.w << "x" << size.h << " round " << round;
        ASSERT_EQ(bytes(fast.current), bytes(plain.current))
            << e.name << " current, " << size.w << "x" << size.h << " round " << round;
      }
    }
  }
}

}  // namespace
}  // namespace lumiflic
