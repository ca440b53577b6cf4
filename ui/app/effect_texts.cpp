/*
 * Looks an effect up by mode and translates its table text, giving an empty string when the lookup
 * finds nothing.
 */
#include "ui/app/effect_texts.h"

#include "effects/effects.h"
#include "ui/dialogs/translations.h"

using lumiflic::EffectMode;

wxString EffectName(EffectMode mode) {
  const lumiflic::EffectInfo* effect = lumiflic::FindEffect(mode);
  return effect ? Translate(effect->name) : wxString();
}

wxString EffectHint(EffectMode mode) {
  const lumiflic::EffectInfo* effect = lumiflic::FindEffect(mode);
  return effect && effect->hint ? Translate(effect->hint) : wxString();
}
