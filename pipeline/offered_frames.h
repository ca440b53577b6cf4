#pragma once

#include <cstdint>
#include <vector>

#include "pipeline/frame_store.h"

namespace lumiflic {

// The frame cycle's outward calls for a host without a window (the filter, the
// frei0r plugins, benchmarks, tests and fuzz targets): a grab hands over the frame
// the host offered, so the frame arrives inside the grab as from a camera; the
// notice and the repaint are counted. A host that shows or writes something there
// overrides them.
class OfferedFrames : public FrameCycleCalls {
 public:
  explicit OfferedFrames(FrameStore& store) : store_(store) {}

  // The next grab hands these bytes over, once; they must stay until then. nullptr
  // and 0 are an empty delivery: the arrival runs on the pictures the store holds.
  void Offer(const uint8_t* data, uint32_t length, RowOrder order = RowOrder::kBottomUp) {
    Set(data, length, order, false);
  }
  void Offer(const std::vector<uint8_t>& frame) {
    Offer(frame.data(), static_cast<uint32_t>(frame.size()));
  }
  // Every grab hands these bytes over, as a camera showing a still scene would.
  void OfferEveryGrab(const uint8_t* data, uint32_t length) { Set(data, length, {}, true); }
  void OfferEveryGrab(const std::vector<uint8_t>& frame) {
    OfferEveryGrab(frame.data(), static_cast<uint32_t>(frame.size()));
  }
  // The grabs deliver nothing until the next offer.
  void Withdraw() { pending_ = false; }

  void GrabFrame() override;
  void NotifyBaseRegistered() override { ++notices; }
  void RepaintNow() override { ++repaints; }

  uint64_t grabs = 0;
  uint64_t notices = 0;
  uint64_t repaints = 0;

 private:
  void Set(const uint8_t* data, uint32_t length, RowOrder order, bool sticky) {
    data_ = data;
    length_ = length;
    order_ = order;
    sticky_ = sticky;
    pending_ = true;
  }

  FrameStore& store_;
  const uint8_t* data_ = nullptr;
  uint32_t length_ = 0;
  RowOrder order_ = RowOrder::kBottomUp;
  bool sticky_ = false;
  bool pending_ = false;
};

}  // namespace lumiflic
