#include "recording/shutter_sound.h"

#include <gtest/gtest.h>

namespace lumiflic {
namespace {

// Wherever the tests run, with or without a sound system, playing neither fails
// loudly nor writes to the terminal.
TEST(ShutterSoundTest, PlaysOrQuietlyDoesNothing) {
  ::testing::internal::CaptureStderr();
  {
    ShutterSound sound;
    const bool first = sound.Play();
    EXPECT_EQ(sound.Play(), first);
  }
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace lumiflic
