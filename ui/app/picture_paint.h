#pragma once

#include <cstddef>
#include <cstdint>

namespace lumiflic {

// Where the view paints the picture, in client pixels.
struct PictureRect {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  friend bool operator==(const PictureRect&, const PictureRect&) = default;
};

constexpr int32_t kPictureTop = 25;
constexpr int32_t kNameX = 5;
constexpr int32_t kHintX = 80;
constexpr int32_t kTextY = 5;
constexpr int32_t kHintGap = 8;

// Where the hint goes after an effect name `nameWidth` pixels wide: at kHintX, or
// further right where a long (translated) name would run into it.
constexpr int32_t HintX(int32_t nameWidth) {
  return kNameX + nameWidth + kHintGap > kHintX ? kNameX + nameWidth + kHintGap : kHintX;
}

// The picture at (0, 25), two pixels wider than the client area and 3/4 as high
// as it is wide, whatever the camera's own aspect: deliberately so, the frame's
// client size is chosen for it and its two rightmost columns fall outside.
constexpr PictureRect PictureGeometry(int32_t clientWidth) {
  const int32_t w = clientWidth + 2;
  return {0, kPictureTop, w, (w * 3) / 4};
}

// The picture at (0, 25), two pixels wider than the client area, at the camera's own
// aspect: W x (W * frameHeight / frameWidth), truncating, which for a 4:3 camera is
// the 3/4 above. Without a frame size (no camera yet) the 4:3 shape.
constexpr PictureRect PictureGeometry(int32_t clientWidth, uint32_t frameWidth,
                                      uint32_t frameHeight) {
  if (frameWidth == 0 || frameHeight == 0) return PictureGeometry(clientWidth);
  const int32_t w = clientWidth + 2;
  // 64 bits: a 65535-row camera in a wide window does not fit 32.
  return {0, kPictureTop, w, static_cast<int32_t>(int64_t{w} * frameHeight / frameWidth)};
}

// The picture as the view paints it in a client area of clientWidth x clientHeight:
// the whole picture at the camera's aspect, as large as fits below the text row,
// centred, the rest of the area left as bars. A 4:3 picture in the window shape the
// program opens with, (W - 2) x (W * 3 / 4 + 23) for a picture W wide, keeps the
// geometry above, its two extra columns included. Without a frame size, that geometry.
constexpr PictureRect FittedPicture(int32_t clientWidth, int32_t clientHeight, uint32_t frameWidth,
                                    uint32_t frameHeight) {
  const PictureRect opening = PictureGeometry(clientWidth, frameWidth, frameHeight);
  if (frameWidth == 0 || frameHeight == 0) return opening;
  if (uint64_t{frameWidth} * 3 == uint64_t{frameHeight} * 4 &&
      opening.y + opening.height == clientHeight + 2) {
    return opening;
  }
  const int64_t w = clientWidth > 0 ? clientWidth : 0;
  const int64_t h = clientHeight > kPictureTop ? clientHeight - kPictureTop : 0;
  // Bound by the width when the area is no wider than the picture's shape; 64 bits,
  // as above.
  int64_t pw = w;
  int64_t ph = w * frameHeight / frameWidth;
  if (w * frameHeight > h * frameWidth) {
    ph = h;
    pw = h * frameWidth / frameHeight;
  }
  return {static_cast<int32_t>((w - pw) / 2), static_cast<int32_t>(kPictureTop + (h - ph) / 2),
          static_cast<int32_t>(pw), static_cast<int32_t>(ph)};
}

// Nearest-neighbour stretch of a bottom-up B,G,R picture into top-down rows of
// 4-byte B,G,R,0 pixels (cairo's RGB24 on this little-endian machine, the window's
// own format) `dstStride` bytes apart. Destination column x shows source column
// x * srcWidth / dstWidth, row y source row y * srcHeight / dstHeight (top-down).
// `columns` is working space of dstWidth entries. Runs the fastest form this
// processor has; all give the same bytes.
void StretchNearest(const uint8_t* bgrBottomUp, uint32_t srcWidth, uint32_t srcHeight,
                    uint8_t* bgrxTopDown, size_t dstStride, uint32_t dstWidth, uint32_t dstHeight,
                    uint32_t* columns);

// The same into packed rows.
inline void StretchNearest(const uint8_t* bgrBottomUp, uint32_t srcWidth, uint32_t srcHeight,
                           uint8_t* bgrxTopDown, uint32_t dstWidth, uint32_t dstHeight,
                           uint32_t* columns) {
  StretchNearest(bgrBottomUp, srcWidth, srcHeight, bgrxTopDown, size_t{dstWidth} * 4, dstWidth,
                 dstHeight, columns);
}

// Pixel by pixel.
void StretchNearestPlain(const uint8_t* bgrBottomUp, uint32_t srcWidth, uint32_t srcHeight,
                         uint8_t* bgrxTopDown, size_t dstStride, uint32_t dstWidth,
                         uint32_t dstHeight, uint32_t* columns);

// Eight pixels a step with AVX2: a byte shuffle where the step's source columns
// follow each other, a gather elsewhere. Only to be called when CpuHasAvx2() says so.
void StretchNearestAvx2(const uint8_t* bgrBottomUp, uint32_t srcWidth, uint32_t srcHeight,
                        uint8_t* bgrxTopDown, size_t dstStride, uint32_t dstWidth,
                        uint32_t dstHeight, uint32_t* columns);

}  // namespace lumiflic
