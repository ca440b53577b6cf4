#pragma once

#include "pipeline/store_size.h"

namespace lumiflic {

// This machine's memory and what is left of this process's address-space limit
// (ulimit -v) now. A control group's memory limit counts as the machine's memory
// when it is smaller.
MemoryLimits QueryMemoryLimits();

}  // namespace lumiflic
