#pragma once
// JPEG pictures for the in-process and in-machine MJPEG cameras. Header-only, so
// that the statically linked machine probes can use it too.
#include <turbojpeg.h>

#include <cstdint>
#include <vector>

namespace lumiflic::testing {

// A top-down BGR picture of `w` x `h` as 4:2:2 JPEG.
inline std::vector<uint8_t> EncodeJpeg(const uint8_t* bgr, int w, int h, int quality) {
  tjhandle tj = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  tjCompress2(tj, bgr, w, w * 3, h, TJPF_BGR, &out, &size, TJSAMP_422, quality, 0);
  std::vector<uint8_t> jpeg(out, out + size);
  tjFree(out);
  tjDestroy(tj);
  return jpeg;
}

// A picture of one grey level.
inline std::vector<uint8_t> FlatJpeg(int w, int h, uint8_t level, int quality) {
  const std::vector<uint8_t> bgr(size_t(w) * h * 3, level);
  return EncodeJpeg(bgr.data(), w, h, quality);
}

}  // namespace lumiflic::testing
