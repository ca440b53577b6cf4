#include "res/menu.h"

#include "pipeline/translatable.h"
#include "res/resource.h"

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
static_assert(std::size(kEffectTexts) == kEffectTextCount);

constexpr MenuItem kFileItems[] = {
    {ID_TAKE_PHOTO, N_("&Take a Photo")},
    {ID_TOGGLE_RECORDING, N_("Start &Recording")},
    {0, {}},
    {ID_APP_EXIT, N_("E&xit")},
};

constexpr MenuItem kViewItems[] = {
    {kEffectItems, {}},
    {0, {}},
    {ID_VIRTUAL_CAMERA, N_("&Output to a Virtual Camera")},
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

}  // namespace

std::span<const MenuPopup> MainMenu() {
  return kMainMenu;
}

std::span<const EffectText> EffectTexts() {
  return kEffectTexts;
}

}  // namespace lumiflic::res
