// Starts wx once for the whole run; a wx assertion is a test failure.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "tests/support/wx_test_env.h"

namespace {

TEST(Harness, WxAssertionFailsTheTest) {
  EXPECT_NONFATAL_FAILURE(wxFAIL_MSG("probe"), "probe");
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // Listing the tests needs no display.
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();

  if (!lumiflic::testing::StartWx(argc, argv)) return 1;
  const int result = RUN_ALL_TESTS();
  lumiflic::testing::StopWx();
  return result;
}
