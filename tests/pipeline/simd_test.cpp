#include "pipeline/simd.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace lumiflic {
namespace {

// A kernel of whole 8-pixel blocks: out = a + 2b per byte, 3-byte pixels in and a
// 1-byte pixel (the first channel) out of the second input. It refuses any count
// but whole blocks.
int calls = 0;
void BlockKernel(const uint8_t* a, const uint8_t* b, uint8_t* out, int32_t count) {
  ASSERT_EQ(count % 8, 0);
  ++calls;
  for (int32_t i = 0; i < count; ++i) {
    for (int c = 0; c < 3; ++c) out[3 * i + c] = static_cast<uint8_t>(a[3 * i + c] + 2 * b[i]);
  }
}

TEST(AnyWidth, EveryCountGivesThePlainLoopsBytesAndNoMore) {
  for (int32_t count = 0; count <= 33; ++count) {
    std::vector<uint8_t> a(3 * count), b(count);
    for (size_t i = 0; i < a.size(); ++i) a[i] = static_cast<uint8_t>(i * 5 + 1);
    for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i * 3 + 7);
    // One byte beyond the row shows a write past its end.
    std::vector<uint8_t> out(3 * count + 1, 0xEE), want(out);
    for (int32_t i = 0; i < count; ++i) {
      for (int c = 0; c < 3; ++c) want[3 * i + c] = static_cast<uint8_t>(a[3 * i + c] + 2 * b[i]);
    }
    calls = 0;
    AnyWidth<8, 3, 3, 1>(BlockKernel, out.data(), count, a.data(), b.data());
    EXPECT_EQ(out, want) << count;
    EXPECT_EQ(calls, (count >= 8) + (count % 8 != 0)) << count;
  }
}

void Invert(const uint8_t* in, uint8_t* out, int32_t count) {
  for (int32_t i = 0; i < 4 * count; ++i) out[i] = static_cast<uint8_t>(~in[i]);
}

TEST(AnyWidth, TheOutputMayBeTheInput) {
  std::vector<uint8_t> row(4 * 13);
  for (size_t i = 0; i < row.size(); ++i) row[i] = static_cast<uint8_t>(i);
  AnyWidth<4, 4, 4>(Invert, row.data(), 13, static_cast<const uint8_t*>(row.data()));
  for (size_t i = 0; i < row.size(); ++i) ASSERT_EQ(row[i], static_cast<uint8_t>(~i)) << i;
}

TEST(PickForm, TheWidestFormThisProcessorRunsAndNoneThatIsNotBuilt) {
  using Fn = int (*)();
  const Fn plain = [] { return 0; }, avx2 = [] { return 1; }, avx512 = [] { return 2; };
  const int widest = CpuHasAvx512() ? 2 : CpuHasAvx2() ? 1 : 0;
  EXPECT_EQ(PickForm(plain, avx2, avx512)(), widest);
  EXPECT_EQ(PickForm(plain, avx2)(), widest > 0 ? 1 : 0);
  EXPECT_EQ(PickForm<Fn>(plain, nullptr, nullptr)(), 0);
}

}  // namespace
}  // namespace lumiflic
