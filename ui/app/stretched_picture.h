#pragma once

#include <cstdint>
#include <vector>

#include <wx/bitmap.h>

namespace lumiflic {

// A bottom-up B,G,R picture stretched nearest-neighbour into one cached bitmap,
// written in place: painting allocates nothing unless the size changes.
class StretchedPicture {
 public:
  // The bitmap, dstWidth x dstHeight, showing the picture; not IsOk() for an
  // empty size.
  const wxBitmap& Render(const uint8_t* bgrBottomUp, uint32_t width, uint32_t height, int dstWidth,
                         int dstHeight);
  const wxBitmap& Bitmap() const { return bitmap_; }

 private:
  wxBitmap bitmap_;
  std::vector<uint32_t> columns_;
};

}  // namespace lumiflic
