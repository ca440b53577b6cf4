#pragma once

#include <cstddef>
#include <cstdint>

#include "pipeline/picture_buffer.h"
#include "pipeline/video_format.h"

namespace lumiflic {

// The processing region in top-down picture coordinates, visited half-open:
// left <= x < right, top <= y < bottom.
struct Region {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;

  bool empty() const { return left >= right || top >= bottom; }
  friend bool operator==(const Region&, const Region&) = default;
};

// The effects do not clip the region, so whoever sets it checks this first.
inline bool RegionWithinFrame(const Region& r, uint32_t width, uint32_t height) {
  return r.left >= 0 && r.top >= 0 && r.right >= 0 && r.bottom >= 0 &&
         static_cast<uint32_t>(r.left) <= width && static_cast<uint32_t>(r.right) <= width &&
         static_cast<uint32_t>(r.top) <= height && static_cast<uint32_t>(r.bottom) <= height;
}

constexpr int kHistoryCount = 4;
constexpr uint8_t kFrameCounterMax = 4;

// All pictures are B,G,R, 3 bytes a pixel, rows of width*3 bytes without fill,
// stored bottom-up. staging holds the raw YUY2 frame (width*height*2 bytes).
struct FrameStore {
  uint16_t width = 0;
  uint16_t height = 0;
  VideoFormat captureFormat{};
  PictureBuffer current;
  PictureBuffer output;
  PictureBuffer base;
  // Between ticks history[0] shares output's bytes: a tick ends with its output
  // handed to history[0] rather than copied. `spare` is the buffer the next output
  // is written into, so that history[0] keeps the picture before it.
  PictureBuffer history[kHistoryCount];
  PictureBuffer spare;
  PictureBuffer staging;
  // Scratch gray picture of the relief effects, allocated here once so that no
  // tick allocates or can fail.
  PictureBuffer gray;
  // The background stage's pictures, allocated here for the same reason: the
  // replacement picture at the store's size, and the stage's work at reduced size
  // (StageWorkBytes).
  PictureBuffer backdrop;
  PictureBuffer stageWork;
  // Counts the configurations, so that what a stage prepared for the pictures
  // before is known to be gone.
  uint32_t serial = 0;
  Region region;
  uint8_t frameCounter = 0;
  // Set while a tick runs; a tick entered again from inside it (the base notice's
  // modal loop) does nothing.
  bool tickRunning = false;
  // Set by the frame cycle around the grab when the effect will write every pixel
  // of the region from the other pictures: the arrival then writes current alone
  // and sets outputPending, and the cycle copies only what lies outside the region.
  bool outputFromEffect = false;
  bool outputPending = false;
  // Cleared by the frame cycle around the grab of a tick that reads no history:
  // the arrival then writes output where history[0] shares it, as the tick ends
  // with output in history[0] anyway.
  bool keepHistory = true;
  // Set by a source that delivers whole frames only: a whole YUY2 frame is then
  // converted without being kept in staging, as no short frame will need it.
  bool framesWhole = false;
  // Set by a source that puts each whole frame into current itself and, where the
  // arrival would copy it on into output, into output in the same pass (the frei0r
  // plugins, converting from B,G,R,A): the arrival then writes neither.
  bool outputArrived = false;
  // Set by the arrival of a frame; the frame cycle clears it before the grab.
  bool frameArrived = false;

  bool configured() const { return !current.empty(); }
  // Bytes of one whole picture.
  size_t PictureBytes() const { return size_t{width} * height * 3; }
  size_t RowBytes() const { return size_t{width} * 3; }
  // Byte offset of picture pixel (x, y) (top-down coordinates in a bottom-up picture).
  size_t PixelOffset(int32_t x, int32_t y) const {
    return (static_cast<size_t>(height - 1 - y) * width + static_cast<size_t>(x)) * 3;
  }
  // Start of picture row y in a bottom-up picture.
  uint8_t* Row(PictureBuffer& picture, int32_t y) const {
    return picture.data() + static_cast<size_t>(height - 1 - y) * RowBytes();
  }
  const uint8_t* Row(const PictureBuffer& picture, int32_t y) const {
    return picture.data() + static_cast<size_t>(height - 1 - y) * RowBytes();
  }
};

enum class ConfigureResult {
  kOk,
  kBadGeometry,  // width or height outside 1..65535, or rows top-down (negative height)
  kOutOfMemory,
};

// Sizes and allocates every picture (all zero) and sets the default region. On
// failure the store is left unconfigured.
ConfigureResult ConfigureFrameStore(FrameStore& store, const VideoFormat& format);

void ReleaseFrameStore(FrameStore& store);

// What the frame cycle needs from whoever drives it: the camera, the user, the view.
class FrameCycleCalls {
 public:
  // Requests one frame; OnFrameArrived runs inside when the camera delivers one.
  virtual void GrabFrame() = 0;
  // Tells the user the base picture has been registered; returns once dismissed.
  virtual void NotifyBaseRegistered() = 0;
  // Paints output now; the painting has run when this returns.
  virtual void RepaintNow() = 0;

 protected:
  ~FrameCycleCalls() = default;
};

// The row order of a 24-bit RGB frame: the store's own bottom-up order, or the
// top-down order most devices deliver.
enum class RowOrder { kBottomUp, kTopDown };

// Puts one camera frame into the store. A frame longer than its destination is
// copied up to the destination's end; a shorter one leaves the rest as it was. A
// whole YUY2 frame is converted straight from `data` (and kept in staging unless
// framesWhole); a short one is completed in staging from the frame before and
// converted from there.
// A source already read into its destination (current, or staging for YUY2) stays
// where it is.
// output gets current's bytes in the same pass (unless outputFromEffect);
// history[0] keeps the output from before (SeparateHistory).
void OnFrameArrived(FrameStore& store, const uint8_t* data, uint32_t length, FrameCycleCalls& calls,
                    RowOrder order = RowOrder::kBottomUp);

void RestartBaseRegistration(FrameStore& store);

// Gives history[0] a buffer of its own again where it shares output's, so that
// output can be written while history[0] keeps the picture. output then keeps its
// bytes when `keepOutput` says so, and holds older ones otherwise (for a writer
// that rewrites it whole).
void SeparateHistory(FrameStore& store, bool keepOutput);

// current's bytes into output outside the region (all of it for an empty region).
void CopyOutsideRegion(FrameStore& store);

// Hands output to history[0] as a tick ends: both then show the same bytes, and
// history[0]'s own buffer becomes the spare.
void ShareHistory(FrameStore& store);

}  // namespace lumiflic
