#pragma once

#include <cstdint>
#include <string>

namespace lumiflic {

// A four-character code as its letters, least significant byte first ("YUYV"); a
// byte that is no printable ASCII shows as '?'.
std::string FourccText(uint32_t code);

// The rate of a frame interval of numerator/denominator seconds, in whole frames a
// second or tenths where there are any, truncated ("30 fps", "7.5 fps"); empty for a
// zero numerator (no interval reported).
std::string FrameRateText(uint32_t numerator, uint32_t denominator);

// A byte count as a person reads it: whole MiB below a GiB, tenths of a GiB above,
// both truncated, so that a size is never shown larger than it is ("416 MiB",
// "54.6 GiB").
std::string ByteSizeText(uint64_t bytes);

}  // namespace lumiflic
