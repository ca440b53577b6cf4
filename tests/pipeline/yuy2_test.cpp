#include "pipeline/yuy2.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "pipeline/simd.h"

namespace lumiflic {
namespace {

using ConvertFn = void (*)(const uint8_t*, uint8_t*, uint16_t, uint16_t);
struct Form {
  const char* name;
  ConvertFn convert;
};

// Every integer form this processor can run, and the one the program chooses.
std::vector<Form> FastForms() {
  std::vector<Form> forms = {{"dispatched", ConvertYuy2ToBgr}, {"table", ConvertYuy2ToBgrTable}};
  if (CpuHasAvx2()) {
    forms.push_back({"avx2", ConvertYuy2ToBgrAvx2});
    forms.push_back({"avx2 targets", [](const uint8_t* src, uint8_t* dst, uint16_t w, uint16_t h) {
                       PictureTargets one;
                       one.Add(dst);
                       ConvertYuy2ToBgrTargetsAvx2(src, one, nullptr, w, h);
                     }});
  }
  if (CpuHasAvx512()) {
    forms.push_back({"avx512", ConvertYuy2ToBgrAvx512});
    forms.push_back(
        {"avx512 targets", [](const uint8_t* src, uint8_t* dst, uint16_t w, uint16_t h) {
           PictureTargets one;
           one.Add(dst);
           ConvertYuy2ToBgrTargetsAvx512(src, one, nullptr, w, h);
         }});
  }
  return forms;
}

uint8_t* Aligned(std::vector<uint8_t>& v, size_t alignment) {
  return v.data() + (alignment - reinterpret_cast<uintptr_t>(v.data()) % alignment);
}

// The bytes from the aligned start on, which is where the two buffers compare.
std::vector<uint8_t> FromAligned(std::vector<uint8_t>& v, size_t alignment) {
  return std::vector<uint8_t>(Aligned(v, alignment), Aligned(v, alignment) + v.size() - alignment);
}

struct PixelCase {
  uint8_t y, u, v;
  Bgr expected;
};

class Yuy2Pixel : public ::testing::TestWithParam<PixelCase> {};

TEST_P(Yuy2Pixel, ReferenceAndFastGiveTheDefinedBytes) {
  const PixelCase& c = GetParam();
  EXPECT_EQ(Yuy2PixelReference(c.y, c.u, c.v), c.expected);
  EXPECT_EQ(Yuy2PixelFast(c.y, c.u, c.v), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Yuy2Pixel,
    ::testing::Values(PixelCase{0, 128, 128, {0, 0, 0}},          // black
                      PixelCase{255, 128, 128, {255, 255, 255}},  // white
                      PixelCase{16, 128, 128, {16, 16, 16}},      // luma not rescaled
                      PixelCase{100, 50, 200, {0, 75, 200}},      // B clamps, R truncates
                      PixelCase{128, 255, 128, {255, 84, 128}},   // B clamps high
                      PixelCase{76, 85, 255, {0, 0, 254}},        // small negative B, tiny G
                      PixelCase{100, 28, 228, {0, 62, 240}},      // G rounds below 63
                      PixelCase{94, 28, 228, {0, 56, 234}},       // first Y of that band
                      PixelCase{165, 28, 228, {0, 127, 255}},     // last Y of that band
                      PixelCase{93, 28, 228, {0, 56, 233}},       // just outside: Y - 37
                      PixelCase{166, 28, 228, {0, 129, 255}}));

TEST(Yuy2Exhaustive, FastEqualsReferenceForAllTriples) {
  // Every (Y, U, V) once, laid out as pairs that share U, V: 2^24 pixels.
  long mismatches = 0;
  for (int u = 0; u < 256; ++u) {
    for (int v = 0; v < 256; ++v) {
      for (int y = 0; y < 256; ++y) {
        const Bgr a = Yuy2PixelReference(y, u, v), b = Yuy2PixelFast(y, u, v);
        if (!(a == b) && ++mismatches < 5) {
          ADD_FAILURE() << "Y=" << y << " U=" << u << " V=" << v;
        }
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(Yuy2Exhaustive, EveryFrameFormEqualsReferenceOverAllTriples) {
  // For each U, a 256 x 256 frame whose row r holds every Y with V = r; the vector
  // forms see each triple inside a full block.
  constexpr uint16_t kWidth = 256, kHeight = 256;
  const std::vector<Form> forms = FastForms();
  std::vector<uint8_t> src(size_t{kWidth} * kHeight * 2);
  std::vector<uint8_t> fast(size_t{kWidth} * kHeight * 3), ref(fast.size());
  for (int u = 0; u < 256; ++u) {
    for (int r = 0; r < kHeight; ++r) {
      const int v = r;
      uint8_t* s = &src[static_cast<size_t>(r) * kWidth * 2];
      for (int k = 0; k < kWidth / 2; ++k) {
        s[4 * k + 0] = static_cast<uint8_t>(2 * k);
        s[4 * k + 1] = static_cast<uint8_t>(u);
        s[4 * k + 2] = static_cast<uint8_t>(2 * k + 1);
        s[4 * k + 3] = static_cast<uint8_t>(v);
      }
    }
    ConvertYuy2ToBgrReference(src.data(), ref.data(), kWidth, kHeight);
    for (const Form& form : forms) {
      form.convert(src.data(), fast.data(), kWidth, kHeight);
      ASSERT_EQ(fast, ref) << form.name << " U=" << u;
    }
  }
}

TEST(Yuy2Exhaustive, RoundingPairAmongOrdinaryPairsInOneBlock) {
  // The pair (28, 228) is taken out of the vector path block by block; its
  // neighbours in the same block must still come out right.
  constexpr uint16_t kWidth = 64, kHeight = 256;
  std::vector<uint8_t> src(size_t{kWidth} * kHeight * 2);
  for (int r = 0; r < kHeight; ++r) {
    for (int k = 0; k < kWidth / 2; ++k) {
      uint8_t* s = &src[(static_cast<size_t>(r) * kWidth / 2 + k) * 4];
      const bool special = k % 5 == 2;
      s[0] = static_cast<uint8_t>(r);
      s[1] = special ? 28 : static_cast<uint8_t>(7 * k + r);
      s[2] = static_cast<uint8_t>(255 - r);
      s[3] = special ? 228 : static_cast<uint8_t>(13 * k + 3 * r);
    }
  }
  std::vector<uint8_t> ref(size_t{kWidth} * kHeight * 3), fast(ref.size());
  ConvertYuy2ToBgrReference(src.data(), ref.data(), kWidth, kHeight);
  for (const Form& form : FastForms()) {
    form.convert(src.data(), fast.data(), kWidth, kHeight);
    EXPECT_EQ(fast, ref) << form.name;
  }
}

TEST(Yuy2Frame, RandomFramesAtOddSizesMatchReference) {
  // Row tails shorter than a block, odd widths whose rows start mid-pair, and bytes
  // outside the converted columns that must stay as they were.
  std::mt19937 rng(4);
  const uint16_t widths[] = {1, 2, 3, 5, 31, 32, 33, 34, 63, 65, 97, 161, 641};
  for (uint16_t w : widths) {
    for (uint16_t h : {uint16_t{1}, uint16_t{3}, uint16_t{7}}) {
      std::vector<uint8_t> src(size_t{w} * h *
                               2);  // no slack: a read past the frame shows under a sanitizer
      for (auto& b : src) b = static_cast<uint8_t>(rng());
      std::vector<uint8_t> ref(size_t{w} * h * 3, 0x5A);
      ConvertYuy2ToBgrReference(src.data(), ref.data(), w, h);
      for (const Form& form : FastForms()) {
        std::vector<uint8_t> fast(ref.size(), 0x5A);
        form.convert(src.data(), fast.data(), w, h);
        EXPECT_EQ(fast, ref) << form.name << " " << w << "x" << h;
      }
    }
  }
}

TEST(Yuy2Targets, WideFormsEqualPlainFormForEveryTargetSet) {
  if (!CpuHasAvx2()) GTEST_SKIP() << "no AVX2 on this processor";
  using TargetsFn = void (*)(const uint8_t*, const PictureTargets&, uint8_t*, uint16_t, uint16_t);
  std::vector<std::pair<const char*, TargetsFn>> forms = {{"avx2", ConvertYuy2ToBgrTargetsAvx2}};
  if (CpuHasAvx512()) forms.emplace_back("avx512", ConvertYuy2ToBgrTargetsAvx512);
  // Frames small and large enough for streaming stores, rows that are and are not
  // whole 32-byte blocks, odd widths, targets with and without the streamed one,
  // with and without the raw copy, targets not on a 32-byte boundary, and the
  // rounding pair here and there.
  struct Case {
    uint16_t w, h;
    int count, streamed;
    bool raw;
    size_t misalign;
  };
  const Case cases[] = {
      {640, 160, 3, 1, true, 0},  {640, 160, 2, 0, true, 0},  {640, 160, 1, 0, false, 0},
      {640, 160, 3, 1, false, 0}, {640, 160, 3, 1, true, 16}, {642, 160, 3, 1, true, 0},
      {641, 160, 3, 1, true, 0},  {34, 3, 3, 1, true, 0},     {64, 4, 2, 1, true, 1},
      {2, 1, 3, 1, true, 0},      {1, 1, 2, 0, true, 0},      {130, 5, 2, 0, true, 0},
      {130, 5, 3, 0, false, 8},   {1920, 3, 2, 0, false, 0},  {96, 2, 1, 0, true, 3},
  };
  std::mt19937 rng(9);
  for (const Case& c : cases) {
    const size_t picture = size_t{c.w} * c.h * 3, rawBytes = size_t{c.w} * c.h * 2;
    std::vector<uint8_t> src(rawBytes);
    for (size_t i = 0; i + 3 < src.size(); i += 4) {
      const bool special = rng() % 7 == 0;
      src[i] = static_cast<uint8_t>(rng()), src[i + 2] = static_cast<uint8_t>(rng());
      src[i + 1] = special ? 28 : static_cast<uint8_t>(rng());
      src[i + 3] = special ? 228 : static_cast<uint8_t>(rng());
    }
    const size_t slot = picture + 64;
    // Each target starts as different bytes, so that an untouched column shows.
    auto fill = [&](std::vector<uint8_t>& pictures) {
      uint8_t* base = Aligned(pictures, 64);
      for (size_t i = 0; i < slot * 3; ++i) base[i] = static_cast<uint8_t>(i * 7 + 1);
    };
    for (const auto& [name, form] : forms) {
      std::vector<uint8_t> fast(slot * 3 + 64), plain(fast.size());
      std::vector<uint8_t> fastRaw(rawBytes + 64, 0xEE), plainRaw(fastRaw.size(), 0xEE);
      fill(fast);
      fill(plain);
      auto targetsIn = [&](std::vector<uint8_t>& pictures) {
        uint8_t* base = Aligned(pictures, 64);
        PictureTargets t;
        for (int i = 0; i < c.count; ++i) {
          uint8_t* at = base + i * slot + c.misalign;
          if (i < c.count - c.streamed) {
            t.Add(at);
          } else {
            t.AddStreamed(at);
          }
        }
        return t;
      };
      auto rawIn = [&](std::vector<uint8_t>& raw) { return c.raw ? Aligned(raw, 64) : nullptr; };
      form(src.data(), targetsIn(fast), rawIn(fastRaw), c.w, c.h);
      ConvertYuy2ToBgrTargetsPlain(src.data(), targetsIn(plain), rawIn(plainRaw), c.w, c.h);
      EXPECT_EQ(FromAligned(fast, 64), FromAligned(plain, 64))
          << name << " " << c.w << "x" << c.h << " targets " << c.count;
      EXPECT_EQ(FromAligned(fastRaw, 64), FromAligned(plainRaw, 64))
          << name << " " << c.w << "x" << c.h;
    }
  }
}

TEST(Yuy2Targets, PlainFormGivesEveryTargetTheFirstOnesPicture) {
  // Width 3 leaves the last column of the first target as it was; the second gets
  // that column too, and raw gets the source bytes.
  const std::vector<uint8_t> src = {10, 128, 20, 128, 30, 128, 40, 128, 50, 128, 60, 128};
  std::vector<uint8_t> first(18, 0xAA), second(18, 0x11), raw(12, 0);
  PictureTargets t;
  t.Add(first.data());
  t.AddStreamed(second.data());
  ConvertYuy2ToBgrTargets(src.data(), t, raw.data(), 3, 2);
  std::vector<uint8_t> expected(18, 0xAA);
  ConvertYuy2ToBgrReference(src.data(), expected.data(), 3, 2);
  EXPECT_EQ(first, expected);
  EXPECT_EQ(second, expected);
  EXPECT_EQ(raw, src);
}

TEST(Yuy2Frame, TwoByTwoIsTurnedBottomUp) {
  const std::vector<uint8_t> src = {10, 128, 20, 128, 30, 128, 40, 128};
  std::vector<uint8_t> dst(12, 0xAA);
  ConvertYuy2ToBgr(src.data(), dst.data(), 2, 2);
  EXPECT_EQ(dst, (std::vector<uint8_t>{30, 30, 30, 40, 40, 40, 10, 10, 10, 20, 20, 20}));
}

TEST(Yuy2Frame, OddWidthLeavesLastColumnAndCountsPairsFromTheStart) {
  // width 3: row 1 starts at pair (1 * 3) / 2 = 1, source bytes 4..7.
  const std::vector<uint8_t> src = {10, 128, 20, 128, 30, 128, 40, 128, 50, 128, 60, 128};
  std::vector<uint8_t> dst(18, 0xAA);
  std::vector<Form> forms = FastForms();
  forms.push_back({"reference", ConvertYuy2ToBgrReference});
  for (const Form& form : forms) {
    std::fill(dst.begin(), dst.end(), 0xAA);
    form.convert(src.data(), dst.data(), 3, 2);
    EXPECT_EQ(dst, (std::vector<uint8_t>{30, 30, 30, 40, 40, 40, 0xAA, 0xAA, 0xAA,  // bottom
                                         10, 10, 10, 20, 20, 20, 0xAA, 0xAA, 0xAA}))
        << form.name;
  }
}

TEST(Yuy2Frame, WidthOneOrHeightZeroWritesNothing) {
  const std::vector<uint8_t> src(16, 77);
  std::vector<uint8_t> dst(24, 0xAA);
  ConvertYuy2ToBgr(src.data(), dst.data(), 1, 4);
  ConvertYuy2ToBgr(src.data(), dst.data(), 4, 0);
  EXPECT_EQ(dst, std::vector<uint8_t>(24, 0xAA));
}

}  // namespace
}  // namespace lumiflic
