#include "pipeline/picture_copy.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "pipeline/simd.h"

namespace lumiflic {
namespace {

uint8_t* Aligned(std::vector<uint8_t>& v, size_t alignment) {
  return v.data() + (alignment - reinterpret_cast<uintptr_t>(v.data()) % alignment);
}

// The bytes from the aligned start on, which is where the two buffers compare.
std::vector<uint8_t> FromAligned(std::vector<uint8_t>& v, size_t alignment) {
  return std::vector<uint8_t>(Aligned(v, alignment), Aligned(v, alignment) + v.size() - alignment);
}

TEST(PictureCopy, Avx2FormEqualsPlainFormAndStaysInsideTheTargets) {
  if (!CpuHasAvx2()) GTEST_SKIP() << "no AVX2 on this processor";
  // Lengths around the 128-byte block and the streaming threshold, a 1080p picture,
  // every split of the targets into cached and streamed ones, streamed targets on
  // one 32-byte phase off the boundary and on different phases.
  struct Case {
    size_t n;
    int count, streamed;
    size_t misalign[PictureTargets::kMax];
  };
  const Case cases[] = {
      {0, 3, 1, {0, 0, 0}},
      {1, 2, 1, {0, 0, 0}},
      {127, 3, 0, {0, 5, 9}},
      {129, 1, 1, {3, 0, 0}},
      {262143, 3, 1, {0, 0, 0}},
      {262144 + 77, 3, 1, {0, 0, 0}},
      {262144 + 77, 3, 2, {0, 7, 7}},
      {262144 + 77, 3, 3, {1, 2, 3}},
      {262144 + 77, 2, 2, {16, 16, 0}},
      {1920 * 1080 * 3, 3, 1, {0, 0, 0}},
      {1920 * 1080 * 3, 1, 0, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> src(c.n + 5);
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i * 31 + (i >> 9));
    const size_t slot = (c.n + 64 + 63) / 64 * 64;
    std::vector<uint8_t> fast(slot * PictureTargets::kMax + 64, 0xC3), plain(fast.size(), 0xC3);
    auto targetsIn = [&](std::vector<uint8_t>& pictures) {
      uint8_t* base = Aligned(pictures, 64);
      PictureTargets t;
      for (int i = 0; i < c.count; ++i) {
        uint8_t* at = base + i * slot + c.misalign[i];
        if (i < c.count - c.streamed) {
          t.Add(at);
        } else {
          t.AddStreamed(at);
        }
      }
      return t;
    };
    CopyToTargetsAvx2(src.data() + 1, targetsIn(fast), c.n);
    CopyToTargetsPlain(src.data() + 1, targetsIn(plain), c.n);
    EXPECT_EQ(FromAligned(fast, 64), FromAligned(plain, 64))
        << c.n << " bytes, " << c.count << " targets";
  }
}

TEST(PictureCopy, EveryTargetGetsTheBytes) {
  const std::vector<uint8_t> src = {1, 2, 3, 4, 5};
  std::vector<uint8_t> a(6, 0), b(6, 0), c(6, 0);
  PictureTargets t;
  t.Add(a.data());
  t.Add(b.data());
  t.AddStreamed(c.data());
  CopyToTargets(src.data(), t, 5);
  for (const auto* v : {&a, &b, &c}) EXPECT_EQ(*v, (std::vector<uint8_t>{1, 2, 3, 4, 5, 0}));
}

}  // namespace
}  // namespace lumiflic
