#pragma once

#include <array>
#include <cstdint>

namespace lumiflic {

struct FrameStore;

// The twelve effects in menu order. Held as 8 bits; any other value runs no effect.
enum class EffectMode : int8_t {
  kPlain = 0,
  kSepia = 1,
  kNegative = 2,
  kGreen = 3,
  kBlue = 4,
  kColourSwitch = 5,
  kSway = 6,
  kSlide = 7,
  kInvisibleMan = 8,
  kAfterimage = 9,
  kWoodcut = 10,
  kEngraving = 11,
};

constexpr int kEffectModeCount = 12;

constexpr bool IsKnownMode(EffectMode mode) {
  return static_cast<int>(mode) >= 0 && static_cast<int>(mode) < kEffectModeCount;
}

struct EffectState {
  EffectMode mode = EffectMode::kPlain;
  uint8_t swayAmplitude = 40;
  int8_t swayOffset = 0;
  int32_t swayForward = 1;
  int32_t slideX = 0;
  int32_t slideY = 0;
  int8_t slideDirection = 0;
  int8_t woodcutStrength = 3;
  int8_t engraveStrength = 1;
  int32_t redKeyDown = 0;
  int32_t greenKeyDown = 0;
  int32_t blueKeyDown = 0;
};

using EffectApply = void (*)(FrameStore& store, EffectState& state);
// Whether the effect, in this state, writes every pixel of the region without
// reading output: the frame arrival then need not fill output first.
using EffectRewrites = bool (*)(const FrameStore& store, const EffectState& state);

// One row of the mode table that the view, the filter and the tests read.
struct EffectInfo {
  EffectMode mode;
  const char* cliName;  // the filter's --effect name
  const char* name;     // English source text: the menu's, the view's and the plugins' name
  const char* hint;     // English source text of the key hint, or nullptr
  EffectApply apply;    // nullptr: the picture stays as it arrived
  EffectRewrites rewritesRegion = nullptr;  // nullptr: never
  bool readsHistory = true;  // false: history[0] may share output's bytes while it runs
};

using EffectTable = std::array<EffectInfo, kEffectModeCount>;

}  // namespace lumiflic
