#pragma once

#include <cstdint>

// The program's resource numbers. Commands keep these numbers as their identities;
// the window program maps them to toolkit ids in one table (ui/command_ids.h).
namespace lumiflic::res {

// Menu, accelerator table, title string and icon group of the main frame.
constexpr uint16_t IDR_MAINFRAME = 128;

// Dialog templates.
constexpr uint16_t IDD_ABOUTBOX = 100;
constexpr uint16_t IDD_SETTING = 130;
constexpr uint16_t IDD_EDIT_SP = 133;

// Menu 128: the separate window (View) and Settings; the twelve effect commands
// are built from the effect table (ui/command_ids.h).
constexpr uint16_t ID_SEPARATE_WINDOW = 32790;
// View: the painted picture out to a v4l2loopback device.
constexpr uint16_t ID_VIRTUAL_CAMERA = 32791;
constexpr uint16_t ID_SET_TICK_INTERVAL = 32779;
constexpr uint16_t ID_SET_REGION = 32848;
constexpr uint16_t ID_REREGISTER_BASE = 32832;

// Menu 128: File, the photo and the recording (one command that starts and stops).
constexpr uint16_t ID_TAKE_PHOTO = 32870;
constexpr uint16_t ID_TOGGLE_RECORDING = 32871;

// The class library's standard commands.
constexpr uint16_t ID_APP_ABOUT = 57664;
constexpr uint16_t ID_APP_EXIT = 57665;

// Controls of the dialogs.
constexpr uint16_t IDC_INTERVAL = 1001;
constexpr uint16_t IDC_DELETE = 1011;
constexpr uint16_t IDC_REGISTER = 1016;
constexpr uint16_t IDC_LINK = 1020;

}  // namespace lumiflic::res
