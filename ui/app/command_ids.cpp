#include "ui/app/command_ids.h"

#include <wx/defs.h>

#include "pipeline/effect_state.h"
#include "res/resource.h"

namespace lumiflic {

namespace {

struct CommandId {
  uint16_t command;
  int wxId;
};

// The effects take the first twelve ids, in mode order; the other commands follow.
constexpr int kFirst = wxID_HIGHEST + 1;

constexpr CommandId kCommandIds[] = {
    {res::ID_APP_EXIT, wxID_EXIT},           {res::ID_APP_ABOUT, wxID_ABOUT},
    {res::ID_SEPARATE_WINDOW, kFirst + 12},  {res::ID_SET_TICK_INTERVAL, kFirst + 13},
    {res::ID_SET_REGION, kFirst + 14},       {res::ID_REREGISTER_BASE, kFirst + 15},
    {res::ID_VIRTUAL_CAMERA, kFirst + 16},   {res::ID_TAKE_PHOTO, kFirst + 17},
    {res::ID_TOGGLE_RECORDING, kFirst + 18},
};

}  // namespace

int WxIdForCommand(uint16_t command) {
  for (const auto& c : kCommandIds) {
    if (c.command == command) return c.wxId;
  }
  return wxID_NONE;
}

int WxIdForEffect(int mode) {
  return kFirst + mode;
}

int EffectForWxId(int wxId) {
  const int mode = wxId - kFirst;
  return mode >= 0 && mode < kEffectModeCount ? mode : -1;
}

// After the other commands' ids, with room for more of them.
constexpr int kFirstCamera = kFirst + 32;

int WxIdForCamera(int index) {
  return kFirstCamera + index;
}

int CameraForWxId(int wxId) {
  const int index = wxId - kFirstCamera;
  return index >= 0 && index < kCameraItemCount ? index : -1;
}

uint16_t CommandForWxId(int wxId) {
  for (const auto& c : kCommandIds) {
    if (c.wxId == wxId) return c.command;
  }
  return 0;
}

}  // namespace lumiflic
