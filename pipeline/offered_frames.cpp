/*
 * Counts every grab, then delivers a pending offer, cleared beforehand unless it is sticky.
 */
#include "pipeline/offered_frames.h"

namespace lumiflic {

void OfferedFrames::GrabFrame() {
  ++grabs;
  if (!pending_) return;
  pending_ = sticky_;
  OnFrameArrived(store_, data_, length_, *this, order_);
}

}  // namespace lumiflic
