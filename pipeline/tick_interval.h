#pragma once

#include <cstdint>

namespace lumiflic {

// The tick timer's period when the ticks do not follow the camera.
constexpr uint16_t kDefaultTickIntervalMs = 250;
// The range the interval dialog and --interval take.
constexpr uint32_t kMinTickIntervalMs = 66;
constexpr uint32_t kMaxTickIntervalMs = 65535;

}  // namespace lumiflic
