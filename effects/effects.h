#pragma once

// Every effect of the mode table, one family per file.
#include "effects/colour.h"
#include "effects/motion.h"
#include "effects/relief.h"
#include "effects/trail.h"
#include "pipeline/effect_state.h"

namespace lumiflic {

// The twelve modes: name, hint and operation, read by the view, the filter and tests.
extern const EffectTable kEffectTable;

// The row of a mode, or nullptr for a value outside 0..11.
const EffectInfo* FindEffect(EffectMode mode);

}  // namespace lumiflic
