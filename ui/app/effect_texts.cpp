#include "ui/app/effect_texts.h"

#include "res/menu.h"
#include "ui/dialogs/translations.h"

using lumiflic::EffectMode;

namespace {

const lumiflic::res::EffectText* Texts(EffectMode mode) {
  const auto texts = lumiflic::res::EffectTexts();
  const auto i = static_cast<size_t>(mode);
  return i < texts.size() ? &texts[i] : nullptr;
}

}  // namespace

wxString EffectName(EffectMode mode) {
  const auto* t = Texts(mode);
  return t ? Translate(t->name) : wxString();
}

wxString EffectHint(EffectMode mode) {
  const auto* t = Texts(mode);
  return t && !t->hint.empty() ? Translate(t->hint) : wxString();
}
