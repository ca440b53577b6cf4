#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace lumiflic::res {

// One entry of a popup: a command with its text ("&" marks the mnemonic), a
// separator (command 0), or the place of the twelve effects (kEffectItems).
struct MenuItem {
  uint16_t command;
  std::string_view text;  // UTF-8
};

// The effects, in mode order, named as the effect table names them.
constexpr uint16_t kEffectItems = 1;

struct MenuPopup {
  std::string_view text;
  std::span<const MenuItem> items;
};

// Menu 128, the main frame's menu bar.
std::span<const MenuPopup> MainMenu();

}  // namespace lumiflic::res
