#include "res/menu.h"

#include <iterator>

#include "res/resource.h"
#include "res/translatable.h"

namespace lumiflic::res {

namespace {

// Names and key hints in mode order; the names are also the View menu's effect items.
constexpr EffectText kEffectTexts[] = {
    {N_("Plain"), {}},
    {N_("Sepia"), {}},
    {N_("Negative"), {}},
    {N_("Green"), {}},
    {N_("Blue"), {}},
    {N_("Colour Switch"), N_("R, G, B keys switch colours")},
    {N_("Sway"), N_("←, → keys change the sway")},
    {N_("Slide"), N_("←, → keys change the direction")},
    {N_("Invisible Man"), {}},
    {N_("Afterimage"), {}},
    {N_("Woodcut"), N_("←, → keys change the strength")},
    {N_("Engraving"), N_("←, → keys change the strength")},
};
static_assert(std::size(kEffectTexts) == std::size(kEffectCommands));

constexpr MenuItem kFileItems[] = {
    {ID_APP_EXIT, N_("E&xit")},
};

constexpr MenuItem kViewItems[] = {
    {ID_EFFECT_PLAIN, kEffectTexts[0].name},
    {ID_EFFECT_SEPIA, kEffectTexts[1].name},
    {ID_EFFECT_NEGATIVE, kEffectTexts[2].name},
    {ID_EFFECT_GREEN, kEffectTexts[3].name},
    {ID_EFFECT_BLUE, kEffectTexts[4].name},
    {ID_EFFECT_COLOUR_SWITCH, kEffectTexts[5].name},
    {ID_EFFECT_SWAY, kEffectTexts[6].name},
    {ID_EFFECT_SLIDE, kEffectTexts[7].name},
    {ID_EFFECT_INVISIBLE_MAN, kEffectTexts[8].name},
    {ID_EFFECT_AFTERIMAGE, kEffectTexts[9].name},
    {ID_EFFECT_WOODCUT, kEffectTexts[10].name},
    {ID_EFFECT_ENGRAVING, kEffectTexts[11].name},
    {0, {}},
    {ID_SEPARATE_WINDOW, N_("Source Picture in a Separate &Window")},
};

constexpr MenuItem kSettingsItems[] = {
    {ID_SET_TICK_INTERVAL, N_("&Update Interval...")},
    {ID_SET_REGION, N_("&Processing Region...")},
    {ID_REREGISTER_BASE, N_("&Register the Background Again")},
};

constexpr MenuItem kHelpItems[] = {
    {ID_APP_ABOUT, N_("&About Lumiflic...")},
};

constexpr MenuPopup kMainMenu[] = {
    {N_("&File"), kFileItems},
    {N_("&View"), kViewItems},
    {N_("&Settings"), kSettingsItems},
    {N_("&Help"), kHelpItems},
};

constexpr Accelerator kMainAccelerators[] = {
    {kAccelControl, 'C', ID_EDIT_COPY},       {kAccelControl, 'V', ID_EDIT_PASTE},
    {kAccelAlt, VK_BACK, ID_EDIT_UNDO},       {kAccelShift, VK_DELETE, ID_EDIT_CUT},
    {kAccelNone, VK_F6, ID_NEXT_PANE},        {kAccelShift, VK_F6, ID_PREV_PANE},
    {kAccelControl, VK_INSERT, ID_EDIT_COPY}, {kAccelShift, VK_INSERT, ID_EDIT_PASTE},
    {kAccelControl, 'X', ID_EDIT_CUT},        {kAccelControl, 'Z', ID_EDIT_UNDO},
};

}  // namespace

std::span<const MenuPopup> MainMenu() {
  return kMainMenu;
}

std::span<const EffectText> EffectTexts() {
  return kEffectTexts;
}

std::span<const Accelerator> MainAccelerators() {
  return kMainAccelerators;
}

}  // namespace lumiflic::res
