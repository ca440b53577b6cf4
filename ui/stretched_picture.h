#pragma once

#include <cstdint>
#include <vector>

#include <wx/bitmap.h>
#include <wx/image.h>

namespace lumiflic {

// A bottom-up B,G,R picture stretched nearest-neighbour into a bitmap. The image
// and the column table are kept between paints and remade only when the size
// changes.
class StretchedPicture {
 public:
  wxBitmap Render(const uint8_t* bgrBottomUp, uint32_t width, uint32_t height, int dstWidth,
                  int dstHeight);
  const wxImage& Image() const { return image_; }

 private:
  wxImage image_;
  std::vector<uint32_t> columns_;
};

}  // namespace lumiflic
