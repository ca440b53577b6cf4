/*
 * Translates between the program's 16-bit command numbers and toolkit ids, in both directions, by
 * searching one table. Effects also have a shortcut by arithmetic: an effect's id is kFirst plus
 * its mode, so no search is needed.
 */
#include "ui/command_ids.h"

#include <wx/defs.h>

#include "pipeline/effect_state.h"
#include "res/resource.h"

namespace lumiflic {

namespace {

struct CommandId {
  uint16_t command;
  int wxId;
};

// Starts above the toolkit's stock ids, so the two can't collide.
constexpr int kFirst = wxID_HIGHEST + 1;

// The effect rows must stay at kFirst plus their mode number, since WxIdForEffect and
// EffectForWxId never look at the table.
constexpr CommandId kCommandIds[] = {
    {res::ID_APP_EXIT, wxID_EXIT},
    {res::ID_APP_ABOUT, wxID_ABOUT},
    {res::ID_EFFECT_PLAIN, kFirst + 0},
    {res::ID_EFFECT_SEPIA, kFirst + 1},
    {res::ID_EFFECT_NEGATIVE, kFirst + 2},
    {res::ID_EFFECT_GREEN, kFirst + 3},
    {res::ID_EFFECT_BLUE, kFirst + 4},
    {res::ID_EFFECT_COLOUR_SWITCH, kFirst + 5},
    {res::ID_EFFECT_SWAY, kFirst + 6},
    {res::ID_EFFECT_SLIDE, kFirst + 7},
    {res::ID_EFFECT_INVISIBLE_MAN, kFirst + 8},
    {res::ID_EFFECT_AFTERIMAGE, kFirst + 9},
    {res::ID_EFFECT_WOODCUT, kFirst + 10},
    {res::ID_EFFECT_ENGRAVING, kFirst + 11},
    {res::ID_SEPARATE_WINDOW, kFirst + 12},
    {res::ID_SET_TICK_INTERVAL, kFirst + 13},
    {res::ID_SET_REGION, kFirst + 14},
    {res::ID_REREGISTER_BASE, kFirst + 15},
    {res::ID_EDIT_COPY, kFirst + 16},
    {res::ID_EDIT_CUT, kFirst + 17},
    {res::ID_EDIT_PASTE, kFirst + 18},
    {res::ID_EDIT_UNDO, kFirst + 19},
    {res::ID_NEXT_PANE, kFirst + 20},
    {res::ID_PREV_PANE, kFirst + 21},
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

// kFirst + 2 gives mode 2; a stock id such as wxID_EXIT lies below kFirst, comes out negative and
// gives -1.
int EffectForWxId(int wxId) {
  const int mode = wxId - kFirst;
  return mode >= 0 && mode < kEffectModeCount ? mode : -1;
}

uint16_t CommandForWxId(int wxId) {
  for (const auto& c : kCommandIds) {
    if (c.wxId == wxId) return c.command;
  }
  return 0;
}

}  // namespace lumiflic
