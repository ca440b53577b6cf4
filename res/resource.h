#pragma once

#include <cstdint>

// The program's resource numbers. Commands keep these numbers as their identities;
// the window program maps them to toolkit ids in one table (ui/command_ids.h).
namespace lumiflic::res {

// Menu, accelerator table, title string and icon group of the main frame.
constexpr uint16_t IDR_MAINFRAME = 128;

// Dialog templates and the cursor of the version dialog's link.
constexpr uint16_t IDD_ABOUTBOX = 100;
constexpr uint16_t IDD_SETTING = 130;
constexpr uint16_t IDD_EDIT_SP = 133;
constexpr uint16_t IDC_HAND = 135;

// Version block.
constexpr uint16_t VS_VERSION_INFO = 1;

// Menu 128: View, the twelve effects in menu order.
constexpr uint16_t ID_EFFECT_PLAIN = 32830;
constexpr uint16_t ID_EFFECT_SEPIA = 32818;
constexpr uint16_t ID_EFFECT_NEGATIVE = 32813;
constexpr uint16_t ID_EFFECT_GREEN = 32858;
constexpr uint16_t ID_EFFECT_BLUE = 32859;
constexpr uint16_t ID_EFFECT_COLOUR_SWITCH = 32809;
constexpr uint16_t ID_EFFECT_SWAY = 32855;
constexpr uint16_t ID_EFFECT_SLIDE = 32854;
constexpr uint16_t ID_EFFECT_INVISIBLE_MAN = 32808;
constexpr uint16_t ID_EFFECT_AFTERIMAGE = 32811;
constexpr uint16_t ID_EFFECT_WOODCUT = 32827;
constexpr uint16_t ID_EFFECT_ENGRAVING = 32850;

// The effect commands indexed by mode.
constexpr uint16_t kEffectCommands[12] = {
    ID_EFFECT_PLAIN,         ID_EFFECT_SEPIA,         ID_EFFECT_NEGATIVE, ID_EFFECT_GREEN,
    ID_EFFECT_BLUE,          ID_EFFECT_COLOUR_SWITCH, ID_EFFECT_SWAY,     ID_EFFECT_SLIDE,
    ID_EFFECT_INVISIBLE_MAN, ID_EFFECT_AFTERIMAGE,    ID_EFFECT_WOODCUT,  ID_EFFECT_ENGRAVING,
};

// Menu 128: View, Settings.
constexpr uint16_t ID_SEPARATE_WINDOW = 32790;
constexpr uint16_t ID_SET_TICK_INTERVAL = 32779;
constexpr uint16_t ID_SET_REGION = 32848;
constexpr uint16_t ID_REREGISTER_BASE = 32832;

// The class library's standard commands.
constexpr uint16_t ID_EDIT_COPY = 57634;
constexpr uint16_t ID_EDIT_CUT = 57635;
constexpr uint16_t ID_EDIT_PASTE = 57637;
constexpr uint16_t ID_EDIT_UNDO = 57643;
constexpr uint16_t ID_APP_ABOUT = 57664;
constexpr uint16_t ID_APP_EXIT = 57665;
constexpr uint16_t ID_NEXT_PANE = 57680;
constexpr uint16_t ID_PREV_PANE = 57681;

// Child id of the frame's one pane.
constexpr uint16_t AFX_IDW_PANE_FIRST = 0xE900;

// Controls of the dialogs.
constexpr uint16_t IDC_INTERVAL = 1001;
constexpr uint16_t IDC_DELETE = 1011;
constexpr uint16_t IDC_REGISTER = 1016;
constexpr uint16_t IDC_LINK = 1020;

}  // namespace lumiflic::res
