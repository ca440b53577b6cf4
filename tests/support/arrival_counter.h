#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "capture/frame_arrival.h"

namespace lumiflic::testing {

// Counts the wakes a camera's thread gives, and lets the test wait for them.
class ArrivalCounter final : public FrameArrival {
 public:
  void FrameReady() override {
    std::lock_guard lock(mutex_);
    ++wakes_;
    changed_.notify_all();
  }
  int Wakes() const {
    std::lock_guard lock(mutex_);
    return wakes_;
  }
  // True once `n` wakes came, false after two seconds (a camera that never woke).
  bool WaitFor(int n) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(2), [&] { return wakes_ >= n; });
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  int wakes_ = 0;
};

}  // namespace lumiflic::testing
