#pragma once

#include <cstdint>

#include "background/stage_work.h"

namespace lumiflic::background {

// Cell means of a B,G,R picture of work's size, x16 (a whole cell's sum; a cut
// cell's mean scaled to the same), into cells[cw*ch*3].
void CellMeans(const StageWork& work, const uint8_t* picture, uint16_t* cells);

// What the mask keeps from one tick to the next besides its arrays, and its
// tables and scratch.
struct MaskMemory {
  MaskMemory();

  // The next update starts afresh: a new base, or the stage just switched on.
  bool fresh = true;
  // The difference a background cell shows from noise alone, smoothed over ticks;
  // unknown until a tick has measured it on a picture other than the base's own.
  uint32_t noise = 0;
  bool noiseKnown = false;
  // Per-channel gains from the base to the live picture, 4096 = 1.
  uint32_t gain[3] = {4096, 4096, 4096};

  // log2 of a cell mean (x16), in 1/256 steps.
  uint16_t log2Of[4096];
  uint32_t ratios[3][512];
  uint32_t histogram[1024];
};

// The mask of the person from work.live against work.base: into work.alpha (the
// soft mask) and work.person (the cleaned binary one).
//
// Per-channel gains, taken over the cells the last tick found background, take
// out a uniform exposure or white-balance change before the difference is
// measured; the thresholds follow the measured noise, with hysteresis so that a
// cell near a threshold does not flicker. Majority passes remove speckles and pin
// holes, enclosed holes up to a size are filled, and the cells along the edge get
// their coverage (the difference against the person's own beside them) so that
// the upsampled edge lands inside the cell, not on its border.
void UpdateMask(StageWork& work, MaskMemory& memory);

}  // namespace lumiflic::background
