#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <string_view>

namespace lumiflic::res {

// The texts here are English source texts (UTF-8); the window shows them through the
// catalogs in po/.

// An effect's name (painted by the view, and its View menu item) and its key hint
// (empty where the effect takes no keys).
struct EffectText {
  std::string_view name;
  std::string_view hint;
};

// Indexed by effect mode, one for each of the twelve.
constexpr size_t kEffectTextCount = 12;
std::span<const EffectText> EffectTexts();

}  // namespace lumiflic::res
