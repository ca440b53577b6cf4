#pragma once

#include <cstdint>

namespace lumiflic {

// Where the texts of the row above the picture go, each whole or not at all: the
// effect's name at the left, its hint after it, and at the right the recording mark
// and the notice (a saved file). What the right side needs comes first: the hint,
// then the name, make room for it while it shows; a notice too wide to go beside the
// mark takes the mark's place for as long as it shows.
struct HeaderLayout {
  bool showName = false;
  bool showHint = false;
  bool showMark = false;
  bool showNotice = false;
  int32_t hintX = 0;
  int32_t markX = 0;  // the left of the mark, its dot included
  int32_t noticeX = 0;
};

// Widths in pixels (0: nothing to show); `hintX` is where the hint goes when it shows.
HeaderLayout LayOutHeader(int32_t clientWidth, int32_t nameWidth, int32_t hintX, int32_t hintWidth,
                          int32_t markWidth, int32_t noticeWidth);

}  // namespace lumiflic
