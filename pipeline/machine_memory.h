#pragma once

#include <cstdint>
#include <string>

#include "pipeline/store_size.h"

namespace lumiflic {

// Where the memory probe reads; a test points it at a tree of its own.
struct MemoryProbe {
  std::string cgroupRoot = "/sys/fs/cgroup";
  std::string selfCgroup = "/proc/self/cgroup";
};

// The smallest memory limit of this process's control group and the groups above
// it, in either hierarchy (v2 `memory.max`, v1 `memory/…/memory.limit_in_bytes`);
// 0 when none is set.
uint64_t ControlGroupMemoryLimit(const MemoryProbe& probe = {});

// This machine's memory and what is left of this process's address-space limit
// (ulimit -v) now. A control group's memory limit counts as the machine's memory
// when it is smaller. Every entry point asks this one check before it allocates
// pictures.
MemoryLimits QueryMemoryLimits(const MemoryProbe& probe = {});

}  // namespace lumiflic
