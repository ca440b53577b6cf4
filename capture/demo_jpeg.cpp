/*
 * Runs pictures through libturbojpeg in both directions, with a separate handle for each, and
 * reports a failure by the return value, leaving the handle in place for the next call.
 */
#include "capture/demo_jpeg.h"

#include <turbojpeg.h>

namespace lumiflic {

DemoJpeg::~DemoJpeg() {
  if (encoder_ != nullptr) tjDestroy(encoder_);
  if (decoder_ != nullptr) tjDestroy(decoder_);
}

size_t DemoJpeg::Encode(const uint8_t* bgr, uint32_t width, uint32_t height,
                        std::vector<uint8_t>& jpeg) {
  if (encoder_ == nullptr) encoder_ = tjInitCompress();
  if (encoder_ == nullptr) return 0;
  const auto w = static_cast<int>(width);
  const auto h = static_cast<int>(height);
  // The worst case for the size, so the library never reallocates: the buffer is
  // sized once per format.
  const unsigned long bound = tjBufSize(w, h, TJSAMP_422);
  // The vector stays at the bound, so its size() is not the frame's length; only the returned
  // value is.
  if (jpeg.size() != bound) jpeg.resize(bound);
  unsigned char* out = jpeg.data();
  unsigned long size = bound;
  if (tjCompress2(encoder_, bgr, w, w * 3, h, TJPF_BGR, &out, &size, TJSAMP_422, kQuality,
                  TJFLAG_NOREALLOC) != 0) {
    return 0;
  }
  return size;
}

bool DemoJpeg::Decode(const uint8_t* jpeg, size_t size, uint32_t width, uint32_t height,
                      std::vector<uint8_t>& bgr) {
  if (decoder_ == nullptr) decoder_ = tjInitDecompress();
  if (decoder_ == nullptr) return false;
  int w = 0, h = 0, subsampling = 0, colourspace = 0;
  // The header is checked before any pixel is written, because the buffer below is sized from the
  // expected width and height: 640x480 gives 921600 bytes.
  if (tjDecompressHeader3(decoder_, jpeg, size, &w, &h, &subsampling, &colourspace) != 0 ||
      static_cast<uint32_t>(w) != width || static_cast<uint32_t>(h) != height) {
    return false;
  }
  bgr.resize(size_t{width} * height * 3);
  return tjDecompress2(decoder_, jpeg, size, bgr.data(), w, w * 3, h, TJPF_BGR, TJFLAG_BOTTOMUP) ==
         0;
}

}  // namespace lumiflic
