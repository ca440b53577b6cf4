#pragma once

#include <time.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>

namespace lumiflic {

// The clock of capture times (FrameView::captureNs): CLOCK_MONOTONIC, in
// nanoseconds, the clock of steady_clock and of V4L2's buffer stamps.
inline int64_t MonotonicNowNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

// Where a camera that delivers on its own (a capture thread waiting on the device,
// a clock, a stream's process callback) says that a newer frame is ready. Called on
// the camera's thread; the frame itself is taken later, by GrabFrame on the
// user-interface thread. An implementation only wakes the tick: it never waits.
class FrameArrival {
 public:
  virtual void FrameReady() = 0;

 protected:
  ~FrameArrival() = default;
};

// The newest frame of a camera that delivers on its own, waiting for the tick that
// takes it. At most one waits: a newer one puts the older out (it is given back to
// the camera and counted as dropped), so a tick that falls behind takes the newest
// frame rather than a queue of old ones. The listener is woken only when the slot
// goes from empty to full, so at most one wake is pending and every wake finds a
// frame. `T` is whatever the camera needs to find the frame again (a buffer index,
// a frame number).
template <typename T>
class NewestFrame {
 public:
  struct Frame {
    T item{};
    int64_t captureNs = 0;  // CLOCK_MONOTONIC
  };

  // The camera's thread: `frame` is ready. Returns the frame it put out, if any, for
  // the camera to reuse.
  std::optional<Frame> Put(const Frame& frame) {
    std::lock_guard lock(mutex_);
    std::optional<Frame> older = std::exchange(waiting_, frame);
    ++arrived_;
    if (older) {
      ++dropped_;
    } else if (listener_ != nullptr) {
      // Under the lock: SetListener(nullptr) returns only once no wake is under way.
      listener_->FrameReady();
    }
    return older;
  }

  // The tick: the newest frame, if one is waiting; the next arrival wakes again.
  std::optional<Frame> Take() {
    std::lock_guard lock(mutex_);
    return std::exchange(waiting_, std::nullopt);
  }

  // Who is woken (nullptr: nobody). A frame already waiting wakes the new listener
  // at once, so none is left behind.
  void SetListener(FrameArrival* listener) {
    std::lock_guard lock(mutex_);
    listener_ = listener;
    if (listener_ != nullptr && waiting_) listener_->FrameReady();
  }

  // Frames ready so far, and those put out by a newer one before a tick took them.
  uint64_t Arrived() const {
    std::lock_guard lock(mutex_);
    return arrived_;
  }
  uint64_t Dropped() const {
    std::lock_guard lock(mutex_);
    return dropped_;
  }

 private:
  mutable std::mutex mutex_;
  std::optional<Frame> waiting_;
  FrameArrival* listener_ = nullptr;
  uint64_t arrived_ = 0;
  uint64_t dropped_ = 0;
};

}  // namespace lumiflic
