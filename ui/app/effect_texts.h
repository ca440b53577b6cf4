#pragma once

#include <wx/string.h>

#include "pipeline/effect_state.h"

// An effect's name and key hint as the view paints them, in the desktop's language
// (an empty hint where the effect takes no keys, and for a mode outside the table).
wxString EffectName(lumiflic::EffectMode mode);
wxString EffectHint(lumiflic::EffectMode mode);
