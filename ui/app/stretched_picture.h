#pragma once

#include <cstdint>
#include <vector>

#include <cairo.h>
#include <wx/dc.h>

namespace lumiflic {

// A bottom-up B,G,R picture stretched nearest-neighbour into one cached image in
// the window's own pixel format, written in place and painted through the
// window's cairo context: a paint allocates nothing, in this code or the
// toolkit's, unless the size changes. Made like the window's surface, the image
// lives in memory the X server reads directly (shared memory where it has it), so
// no paint makes or tears down a segment.
class StretchedPicture {
 public:
  StretchedPicture() = default;
  StretchedPicture(const StretchedPicture&) = delete;
  StretchedPicture& operator=(const StretchedPicture&) = delete;
  ~StretchedPicture();

  // Stretches the picture into the image, dstWidth x dstHeight, made again only
  // when the size changes: like `like` where given, else in plain memory. False
  // for an empty size or an image that could not be made.
  bool Render(const uint8_t* bgrBottomUp, uint32_t width, uint32_t height, int dstWidth,
              int dstHeight, cairo_surface_t* like = nullptr);
  // Paint and Render show the picture mirrored left to right while this is set.
  void SetMirrored(bool mirrored) { mirrored_ = mirrored; }
  // Renders as above and paints the image at (x, y). False, with nothing painted,
  // where Render fails or the DC has no cairo context.
  bool Paint(wxDC& dc, const uint8_t* bgrBottomUp, uint32_t width, uint32_t height, int x, int y,
             int dstWidth, int dstHeight);

  // The image's pixels as last rendered (B,G,R,0 rows Stride() bytes apart), or
  // nullptr.
  const uint8_t* Pixels() const;
  int Stride() const;

 private:
  cairo_surface_t* image_ = nullptr;
  bool mirrored_ = false;
  std::vector<uint32_t> columns_;
};

}  // namespace lumiflic
