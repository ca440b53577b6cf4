/*
 * Scales a picture into a kept image, then copies that into a new bitmap for each call.
 */
#include "ui/stretched_picture.h"

#include "ui/picture_paint.h"

namespace lumiflic {

wxBitmap StretchedPicture::Render(const uint8_t* bgr, uint32_t width, uint32_t height, int dstWidth,
                                  int dstHeight) {
  if (dstWidth <= 0 || dstHeight <= 0) return wxBitmap();
  // A default-made image is not Ok, so the first call allocates; image and column table are
  // resized together to keep one entry per destination column.
  if (!image_.IsOk() || image_.GetWidth() != dstWidth || image_.GetHeight() != dstHeight) {
    image_.Create(dstWidth, dstHeight, false);
    columns_.resize(static_cast<size_t>(dstWidth));
  }
  StretchNearest(bgr, width, height, image_.GetData(), static_cast<uint32_t>(dstWidth),
                 static_cast<uint32_t>(dstHeight), columns_.data());
  return wxBitmap(image_);
}

}  // namespace lumiflic
