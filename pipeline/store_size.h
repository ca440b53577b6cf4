#pragma once

#include <cstdint>

#include "pipeline/video_format.h"

namespace lumiflic {

// Bytes that ConfigureFrameStore allocates for `format`: seven pictures, the relief
// effects' scratch picture and, for YUY2, the staging frame. 0 for a geometry the
// store refuses.
uint64_t FrameStoreBytes(const VideoFormat& format);

// What the machine lets a process hold; 0 in a field means no limit is known.
struct MemoryLimits {
  uint64_t physical = 0;      // memory the machine (or its control group) has
  uint64_t addressSpace = 0;  // address space still free under the process's limit
};

enum class MemoryFit { kFits, kExceedsPhysical, kExceedsAddressSpace };

// Whether `need` more bytes fit. Pictures are written on every tick, so they have
// to fit in memory as well as in the address space.
MemoryFit CheckMemoryFit(uint64_t need, const MemoryLimits& limits);

}  // namespace lumiflic
