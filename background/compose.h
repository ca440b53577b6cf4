#pragma once

#include <cstddef>
#include <cstdint>

#include "background/stage_work.h"

namespace lumiflic::background {

// The background of work.live (output's cell means) blurred with the person's
// cells left out, into work.blurred: colour sums weighted by how much of each cell
// is background, pooled into blur cells, box passes of `radius` blur cells, then
// divided by the weights. Where no background is near, the plain blur stands in.
void BlurBackground(StageWork& work, int radius, int passes);

// The blur radius, in blur cells, that makes text of a picture this wide unreadable.
int BlurRadius(int width);

// One picture row's blend: its alpha lies between two rows a0 and a1 (weight fa
// of 8 on a1), its background between c0 and c1 (weight fc of 16 on c1). Rows hold
// one value a byte.
struct RowBlend {
  const uint8_t* a0 = nullptr;
  const uint8_t* a1 = nullptr;
  int fa = 0;
  const uint8_t* c0 = nullptr;
  const uint8_t* c1 = nullptr;
  int fc = 0;
};

// Forgets the widened rows of the last pass: called before each pass over the rows.
void StartRows(StageWork& work);

// Sets up picture row y's alpha in `blend` (bilinear from the cells; cell rows are
// widened to picture width once each, as the rows come by in order). False when
// the whole row is person: nothing to blend.
bool AlphaForRow(StageWork& work, int y, RowBlend& blend);
// The same for the blurred background.
void ColourForRow(StageWork& work, int y, RowBlend& blend);

// out = (out * a + b * (255 - a)) / 255 rounded, with a and b from `blend`, for
// `n` bytes.
void BlendRowPlain(uint8_t* out, const RowBlend& blend, size_t n);
void BlendRow(uint8_t* out, const RowBlend& blend, size_t n);

// The mask at picture size into mask (width*height bytes, the store's row order).
void PaintMask(StageWork& work, uint8_t* mask);

}  // namespace lumiflic::background
