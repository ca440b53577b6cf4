#pragma once

#include <span>
#include <string_view>

namespace lumiflic {

// One entry of a popup. The texts are English source texts ("&" marks the mnemonic),
// shown through the catalogs in po/.
struct MenuItem {
  enum class Kind { kCommand, kCheck, kRadio, kSeparator, kEffects, kSubmenu };
  Kind kind;
  int id = 0;  // a CommandId; none for a separator, the effects and a submenu
  std::string_view text = {};
  // The accelerator, as a menu label's tail ("\tSpace"); keys clear of the view's
  // arrows and R, G, B.
  std::string_view key = {};
  // A submenu's items.
  std::span<const MenuItem> items = {};
};

struct MenuPopup {
  std::string_view text;
  std::span<const MenuItem> items;
};

// The main frame's menu bar, popup by popup. The effects' place (kEffects) takes
// the twelve effects in mode order, as radio items.
std::span<const MenuPopup> MainMenu();

// The File menu's keys, as menu-label accelerators.
inline constexpr const char* kTakePhotoKey = "\tSpace";
inline constexpr const char* kToggleRecordingKey = "\tCtrl+R";
inline constexpr const char* kCountdownPhotoKey = "\tShift+Space";
// The View menu's; Escape also leaves full screen.
inline constexpr const char* kFullScreenKey = "\tF11";

}  // namespace lumiflic
