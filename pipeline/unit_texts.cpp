#include "pipeline/unit_texts.h"

namespace lumiflic {

namespace {

// Whole units, and the tenth after the point where `withZero` or there is one.
std::string Tenths(uint64_t tenths, bool withZero) {
  std::string s = std::to_string(tenths / 10);
  if (withZero || tenths % 10 != 0) s += "." + std::to_string(tenths % 10);
  return s;
}

}  // namespace

std::string FourccText(uint32_t code) {
  std::string s;
  for (int i = 0; i < 4; ++i) {
    const auto c = static_cast<char>((code >> (8 * i)) & 0xFF);
    s += (c >= 0x20 && c < 0x7F) ? c : '?';
  }
  return s;
}

std::string FrameRateText(uint32_t numerator, uint32_t denominator) {
  if (numerator == 0) return {};
  return Tenths(uint64_t{denominator} * 10 / numerator, false) + " fps";
}

std::string ByteSizeText(uint64_t bytes) {
  constexpr uint64_t kMiB = uint64_t{1} << 20;
  constexpr uint64_t kGiB = uint64_t{1} << 30;
  // Whole GiB and the tenths of the rest apart, so that no product passes 64 bits.
  if (bytes >= kGiB) return Tenths(bytes / kGiB * 10 + bytes % kGiB * 10 / kGiB, true) + " GiB";
  return std::to_string(bytes / kMiB) + " MiB";
}

}  // namespace lumiflic
