#include "res/menu.h"

#include "pipeline/translatable.h"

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

}  // namespace

std::span<const EffectText> EffectTexts() {
  return kEffectTexts;
}

}  // namespace lumiflic::res
