/*
 * Checks how key presses change an EffectState and what the effect table holds for each mode. The
 * key tests start from a default state, send keys through HandleKeyDown and HandleKeyUp and read
 * the fields back, so the expected numbers rest on the defaults: sway amplitude 40, slide
 * direction 0, woodcut strength 3, engraving strength 1. Up and Down move the mode, the colour
 * keys hold a flag while down, and Left and Right adjust what the current mode allows. The limits
 * are tested on the adjusting functions directly, with no key or mode involved.
 */
#include "effects/keys.h"

#include <gtest/gtest.h>

#include "effects/effects.h"

namespace lumiflic {
namespace {

TEST(Keys, UpAndDownWrapAroundAndTwelvePressesComeBack) {
  EffectState s;
  HandleKeyDown(s, EffectKey::kUp);
  EXPECT_EQ(s.mode, EffectMode::kEngraving);
  HandleKeyDown(s, EffectKey::kDown);
  EXPECT_EQ(s.mode, EffectMode::kPlain);
  for (EffectKey key : {EffectKey::kUp, EffectKey::kDown}) {
    s.mode = EffectMode::kSway;
    for (int i = 0; i < kEffectModeCount; ++i) HandleKeyDown(s, key);
    EXPECT_EQ(s.mode, EffectMode::kSway);
  }
}

TEST(Keys, UpAndDownFromValuesOutsideTheTable) {
  struct Case {
    int from;
    EffectKey key;
    int to;
  };
  // Each key wraps only at the end it moves towards: Up from 50 gives 49, not 11. From -128 and
  // 127 a step taken in eight bits would change sign, yet the result must still be 11 and 0.
  for (Case c :
       {Case{-1, EffectKey::kUp, 11}, Case{-128, EffectKey::kUp, 11}, Case{12, EffectKey::kDown, 0},
        Case{127, EffectKey::kDown, 0}, Case{50, EffectKey::kUp, 49}}) {
    EffectState s;
    s.mode = static_cast<EffectMode>(c.from);
    HandleKeyDown(s, c.key);
    EXPECT_EQ(static_cast<int>(s.mode), c.to) << c.from;
  }
}

TEST(Keys, ColourKeysSetAndClearTheirFlagInEveryMode) {
  for (int m = 0; m < kEffectModeCount; ++m) {
    EffectState s;
    s.mode = static_cast<EffectMode>(m);
    HandleKeyDown(s, EffectKey::kR);
    HandleKeyDown(s, EffectKey::kB);
    EXPECT_EQ(s.redKeyDown, 1);
    EXPECT_EQ(s.greenKeyDown, 0);
    EXPECT_EQ(s.blueKeyDown, 1);
    HandleKeyUp(s, EffectKey::kB);
    // Releasing a key that was never pressed, or kNone, must leave the flags of the others alone,
    // so red stays 1.
    HandleKeyUp(s, EffectKey::kG);
    HandleKeyUp(s, EffectKey::kNone);
    EXPECT_EQ(s.redKeyDown, 1);
    EXPECT_EQ(s.blueKeyDown, 0);
    EXPECT_EQ(s.mode, static_cast<EffectMode>(m));
  }
}

// The fields the arrow keys can change, to compare whole states.
auto Params(const EffectState& s) {
  // The mode is left out because the tests set it on the state under test but not on the expected
  // one.
  return std::make_tuple(s.swayAmplitude, s.slideDirection, s.woodcutStrength, s.engraveStrength,
                         s.swayOffset, s.swayForward, s.slideX, s.slideY);
}

TEST(Keys, ArrowsAdjustOnlyTheParameterOfTheModeShown) {
  struct Case {
    EffectMode mode;
    EffectKey key;
    EffectState expected;
  };
  // Builds an expected state from the defaults plus one change, so each row also asserts that the
  // other parameters stay put.
  auto with = [](auto change) {
    EffectState s;
    change(s);
    return s;
  };
  const Case cases[] = {
      {EffectMode::kSway, EffectKey::kRight, with([](EffectState& s) { s.swayAmplitude = 35; })},
      {EffectMode::kSway, EffectKey::kLeft, with([](EffectState&) {})},  // already 40
      {EffectMode::kSlide, EffectKey::kRight, with([](EffectState& s) { s.slideDirection = 1; })},
      {EffectMode::kSlide, EffectKey::kLeft, with([](EffectState& s) { s.slideDirection = 2; })},
      {EffectMode::kWoodcut, EffectKey::kRight,
       with([](EffectState& s) { s.woodcutStrength = 4; })},
      {EffectMode::kWoodcut, EffectKey::kLeft, with([](EffectState& s) { s.woodcutStrength = 2; })},
      {EffectMode::kEngraving, EffectKey::kRight,
       with([](EffectState& s) { s.engraveStrength = 2; })},
      {EffectMode::kEngraving, EffectKey::kLeft, with([](EffectState&) {})},  // already 1
  };
  for (const Case& c : cases) {
    EffectState s;
    s.mode = c.mode;
    HandleKeyDown(s, c.key);
    EXPECT_EQ(Params(s), Params(c.expected))
        << static_cast<int>(c.mode) << " key " << static_cast<int>(c.key);
  }
  for (EffectMode m : {EffectMode::kPlain, EffectMode::kSepia, EffectMode::kNegative,
                       EffectMode::kGreen, EffectMode::kBlue, EffectMode::kColourSwitch,
                       EffectMode::kInvisibleMan, EffectMode::kAfterimage}) {
    EffectState s;
    s.mode = m;
    HandleKeyDown(s, EffectKey::kLeft);
    HandleKeyDown(s, EffectKey::kRight);
    EXPECT_EQ(Params(s), Params(EffectState{})) << static_cast<int>(m);
  }
}

TEST(Keys, AdjustmentsStayWithinTheirBounds) {
  EffectState s;
  // At 5 a step, six calls take 40 down to 10; the other four must hold there.
  for (int i = 0; i < 10; ++i) LowerSwayAmplitude(s);
  EXPECT_EQ(s.swayAmplitude, 10);
  for (int i = 0; i < 10; ++i) RaiseSwayAmplitude(s);
  EXPECT_EQ(s.swayAmplitude, 40);
  s.slideDirection = 2;
  NextSlideDirection(s);
  EXPECT_EQ(s.slideDirection, 0);
  PreviousSlideDirection(s);
  EXPECT_EQ(s.slideDirection, 2);
  // Woodcut from 3 lowers twice and raises twice before the bounds; engraving raises four times.
  int8_t w = 3, e = 1;
  int lowered = 0, raised = 0;
  // The comma runs the step before the comparison, so the loop ends at the first call that changes
  // nothing and counts only those that did: 3, 2, 1, 1 gives two.
  for (int8_t prev = w; LowerStrength(w), w != prev; prev = w) ++lowered;
  for (int8_t prev = e; RaiseStrength(e), e != prev; prev = e) ++raised;
  EXPECT_EQ(lowered, 2);
  EXPECT_EQ(raised, 4);
  EXPECT_EQ(w, 1);
  EXPECT_EQ(e, 5);
}

TEST(EffectTableRows, NamesAndHintsByMode) {
  for (int m = 0; m < kEffectModeCount; ++m) {
    const EffectInfo* e = FindEffect(static_cast<EffectMode>(m));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(static_cast<int>(e->mode), m);
    // A mode without a hint has a null pointer there, not an empty string.
    const bool hasHint = m == 5 || m == 6 || m == 7 || m == 10 || m == 11;
    EXPECT_EQ(e->hint != nullptr, hasHint) << m;
  }
  EXPECT_STREQ(kEffectTable[10].hint, kEffectTable[11].hint);
  EXPECT_EQ(FindEffect(static_cast<EffectMode>(12)), nullptr);
  EXPECT_EQ(FindEffect(static_cast<EffectMode>(-1)), nullptr);
}

}  // namespace
}  // namespace lumiflic
