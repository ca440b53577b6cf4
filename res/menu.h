#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace lumiflic::res {

// The texts here are English source texts (UTF-8); the window shows them through the
// catalogs in po/.

// One entry of a popup: a command with its text ("&" marks the mnemonic), or a
// separator (command 0).
struct MenuItem {
  uint16_t command;
  std::string_view text;
};

struct MenuPopup {
  std::string_view text;
  std::span<const MenuItem> items;
};

// Menu 128, the main frame's menu bar.
std::span<const MenuPopup> MainMenu();

// An effect's name (painted by the view, and its View menu item) and its key hint
// (empty where the effect takes no keys).
struct EffectText {
  std::string_view name;
  std::string_view hint;
};

// Indexed by effect mode, as kEffectCommands.
std::span<const EffectText> EffectTexts();

// Accelerator table 128: virtual-key entries that do not flash the menu.
enum AcceleratorModifier : uint8_t {
  kAccelNone = 0,
  kAccelShift = 1,
  kAccelControl = 2,
  kAccelAlt = 4,
};

struct Accelerator {
  uint8_t modifiers;    // AcceleratorModifier bits
  uint16_t virtualKey;  // the platform-neutral virtual-key code ('C', VK_F6, ...)
  uint16_t command;
};

constexpr uint16_t VK_BACK = 0x08;
constexpr uint16_t VK_INSERT = 0x2D;
constexpr uint16_t VK_DELETE = 0x2E;
constexpr uint16_t VK_F6 = 0x75;

std::span<const Accelerator> MainAccelerators();

}  // namespace lumiflic::res
