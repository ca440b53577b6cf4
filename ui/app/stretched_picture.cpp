#include "ui/app/stretched_picture.h"

#include <wx/rawbmp.h>

#include "ui/app/picture_paint.h"

namespace lumiflic {

// The stretch writes R,G,B bytes, the toolkit's native layout here.
static_assert(wxNativePixelFormat::SizePixel == 3 && wxNativePixelFormat::RED == 0 &&
                  wxNativePixelFormat::GREEN == 1 && wxNativePixelFormat::BLUE == 2,
              "the stretch writes packed R,G,B pixels");

const wxBitmap& StretchedPicture::Render(const uint8_t* bgr, uint32_t width, uint32_t height,
                                         int dstWidth, int dstHeight) {
  if (dstWidth <= 0 || dstHeight <= 0) {
    bitmap_ = wxBitmap();
    return bitmap_;
  }
  if (!bitmap_.IsOk() || bitmap_.GetWidth() != dstWidth || bitmap_.GetHeight() != dstHeight) {
    bitmap_.Create(dstWidth, dstHeight, 24);
    columns_.resize(static_cast<size_t>(dstWidth));
  }
  wxNativePixelData pixels(bitmap_);
  if (!pixels) return bitmap_;
  auto* rows = reinterpret_cast<uint8_t*>(pixels.GetPixels().m_ptr);
  StretchNearest(bgr, width, height, rows, static_cast<size_t>(pixels.GetRowStride()),
                 static_cast<uint32_t>(dstWidth), static_cast<uint32_t>(dstHeight),
                 columns_.data());
  return bitmap_;
}

}  // namespace lumiflic
