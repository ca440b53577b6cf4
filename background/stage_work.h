#pragma once

#include <cstddef>
#include <cstdint>

#include "pipeline/frame_store.h"

namespace lumiflic::background {

// The background stage's arrays, carved out of the store's stageWork. Cells are
// kStageCell x kStageCell pixels (the last ones of a row or column may be cut
// short); blur cells are 2 x 2 cells. Everything is in the store's memory row
// order (bottom-up), which the stage never needs to turn round.
struct StageWork {
  int width = 0, height = 0;  // the picture
  int cw = 0, ch = 0;         // cells
  int bw = 0, bh = 0;         // blur cells

  uint16_t* base = nullptr;    // cw*ch*3: the base's cell means, x16 (a whole cell's sum)
  uint16_t* live = nullptr;    // cw*ch*3: the live picture's (then output's) cell means
  uint16_t* diff = nullptr;    // cw*ch: gain-compensated difference from the base
  uint8_t* held = nullptr;     // cw*ch: the thresholded difference, with hysteresis
  uint8_t* person = nullptr;   // cw*ch: held, cleaned of speckles and holes
  uint8_t* scratch = nullptr;  // cw*ch
  uint8_t* alpha = nullptr;    // cw*ch: the soft mask, 255 the person
  uint32_t* queue = nullptr;   // cw*ch: the hole fill's cells
  float* blur = nullptr;       // bw*bh*4: weighted colour sums and weights
  float* blurTmp = nullptr;    // (bw*bh + bw)*4
  uint8_t* blurred = nullptr;  // bw*bh*3
  uint16_t* rowSum = nullptr;  // width*3: a cell row's column sums
  // Two cell rows' alpha at picture width, each value once for each byte of its
  // pixel (cw*4*3 bytes a row), and two blur-cell rows' colour (bw*8*3 bytes a
  // row): the picture rows between them are blended from these.
  uint8_t* alphaRows[2] = {};
  uint8_t* colourRows[2] = {};
  // Which cell row each holds (-1 none), and whether it is all person.
  int alphaRowOf[2] = {-1, -1};
  int colourRowOf[2] = {-1, -1};
  bool alphaRowFull[2] = {};

  size_t cells() const { return size_t(cw) * size_t(ch); }
};

// Lays the arrays out in store.stageWork; false when they do not fit (an
// unconfigured store).
bool CarveStageWork(FrameStore& store, StageWork& work);

}  // namespace lumiflic::background
