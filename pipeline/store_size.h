#pragma once

#include <cstdint>

#include "pipeline/video_format.h"

namespace lumiflic {

// Bytes that ConfigureFrameStore allocates for `format`: seven pictures, the relief
// effects' scratch picture, the background stage's replacement picture and work
// and, for YUY2, the staging frame. 0 for a geometry the store refuses.
uint64_t FrameStoreBytes(const VideoFormat& format);

// The background stage works on cells of kStageCell x kStageCell pixels and blur
// cells of 2 x 2 cells (the last ones of a row or column cut short). Its work
// area holds kStageBytesPerCell bytes a cell, kStageBytesPerBlurCell a blur cell
// and kStageBytesPerColumn a picture column (row buffers), and the slack to align
// each of its arrays.
constexpr uint32_t kStageCell = 4;
constexpr uint64_t kStageBytesPerCell = 24;
constexpr uint64_t kStageBytesPerBlurCell = 72;
constexpr uint64_t kStageBytesPerColumn = 24;
constexpr uint64_t kStageSlack = 2048;
uint64_t StageWorkBytes(uint32_t width, uint32_t height);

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
