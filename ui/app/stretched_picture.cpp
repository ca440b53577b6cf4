#include "ui/app/stretched_picture.h"

#include <algorithm>

#include "ui/app/picture_paint.h"

namespace lumiflic {

// The stretch writes B,G,R,0 bytes: cairo's RGB24 pixel, a 32-bit 0x00RRGGBB, in
// little-endian memory.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the stretch writes RGB24 as B,G,R,0");

StretchedPicture::~StretchedPicture() {
  if (image_ != nullptr) cairo_surface_destroy(image_);
}

bool StretchedPicture::Render(const uint8_t* bgr, uint32_t width, uint32_t height, int dstWidth,
                              int dstHeight, cairo_surface_t* like) {
  if (dstWidth <= 0 || dstHeight <= 0) return false;
  if (image_ == nullptr || cairo_image_surface_get_width(image_) != dstWidth ||
      cairo_image_surface_get_height(image_) != dstHeight) {
    if (image_ != nullptr) cairo_surface_destroy(image_);
    image_ = like != nullptr
                 ? cairo_surface_create_similar_image(like, CAIRO_FORMAT_RGB24, dstWidth, dstHeight)
                 : cairo_image_surface_create(CAIRO_FORMAT_RGB24, dstWidth, dstHeight);
    columns_.resize(static_cast<size_t>(dstWidth));
  }
  if (cairo_surface_status(image_) != CAIRO_STATUS_SUCCESS) return false;
  // No flush: nothing draws into the image but this, and the flush of an image in
  // shared memory waits for the X server (a round trip a paint) to finish reading
  // the last picture, which it has long done when the next frame is due.
  StretchNearest(bgr, width, height, cairo_image_surface_get_data(image_),
                 static_cast<size_t>(cairo_image_surface_get_stride(image_)),
                 static_cast<uint32_t>(dstWidth), static_cast<uint32_t>(dstHeight),
                 columns_.data());
  if (mirrored_) {
    // Each row's pixels in reverse, in place: one pass over the window's image.
    uint8_t* row = cairo_image_surface_get_data(image_);
    const auto stride = static_cast<size_t>(cairo_image_surface_get_stride(image_));
    for (int y = 0; y < dstHeight; ++y, row += stride) {
      auto* pixels = reinterpret_cast<uint32_t*>(row);
      std::reverse(pixels, pixels + dstWidth);
    }
  }
  cairo_surface_mark_dirty(image_);
  return true;
}

bool StretchedPicture::Paint(wxDC& dc, const uint8_t* bgr, uint32_t width, uint32_t height, int x,
                             int y, int dstWidth, int dstHeight) {
  auto* cr = static_cast<cairo_t*>(dc.GetImpl()->GetCairoContext());
  if (cr == nullptr || !Render(bgr, width, height, dstWidth, dstHeight, cairo_get_target(cr))) {
    return false;
  }
  cairo_save(cr);
  cairo_set_source_surface(cr, image_, x, y);
  cairo_rectangle(cr, x, y, dstWidth, dstHeight);
  cairo_fill(cr);
  cairo_restore(cr);
  return true;
}

const uint8_t* StretchedPicture::Pixels() const {
  return image_ != nullptr && cairo_surface_status(image_) == CAIRO_STATUS_SUCCESS
             ? cairo_image_surface_get_data(image_)
             : nullptr;
}

int StretchedPicture::Stride() const {
  return image_ != nullptr ? cairo_image_surface_get_stride(image_) : 0;
}

}  // namespace lumiflic
