#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lumiflic {

// The demo camera's JPEG side: it compresses each scene as a webcam does in its MJPEG
// format (4:2:2, the quality webcams send), and decodes it as the V4L2 driver decodes
// a webcam's, to bottom-up B,G,R rows. Both handles are made on first use; buffers
// are kept across frames.
class DemoJpeg {
 public:
  DemoJpeg() = default;
  ~DemoJpeg();
  DemoJpeg(const DemoJpeg&) = delete;
  DemoJpeg& operator=(const DemoJpeg&) = delete;

  // Compresses a top-down B,G,R picture into the front of `jpeg`, which is sized
  // for the worst case; the frame's bytes, or 0 when libturbojpeg refuses.
  size_t Encode(const uint8_t* bgrTopDown, uint32_t width, uint32_t height,
                std::vector<uint8_t>& jpeg);
  // Decodes a frame of exactly width x height into `bgrBottomUp` (width * height * 3
  // bytes); false for a damaged or differently sized frame.
  bool Decode(const uint8_t* jpeg, size_t size, uint32_t width, uint32_t height,
              std::vector<uint8_t>& bgrBottomUp);

  static constexpr int kQuality = 85;

 private:
  void* encoder_ = nullptr;
  void* decoder_ = nullptr;
};

}  // namespace lumiflic
