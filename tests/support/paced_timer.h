#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "capture/camera_connection.h"

namespace lumiflic::testing {

// The view's tick timer without a window: the interval's timer is only noted, and
// the camera's wakes stand in for the event loop, one tick for each wake taken.
class PacedTimer final : public TickTimer {
 public:
  void Start(uint32_t periodMs) override {
    std::lock_guard lock(mutex_);
    running_ = true;
    periodMs_ = periodMs;
  }
  void Stop() override {
    std::lock_guard lock(mutex_);
    running_ = false;
  }
  // From the camera's thread.
  void TickSoon() override {
    std::lock_guard lock(mutex_);
    ++wakes_;
    mostPending_ = std::max(mostPending_, wakes_ - taken_);
    changed_.notify_all();
  }

  // Waits for a wake the test has not taken yet and takes it; false after two
  // seconds without one.
  bool TakeWake() {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, std::chrono::seconds(2), [&] { return wakes_ > taken_; })) {
      return false;
    }
    ++taken_;
    return true;
  }
  // Takes whatever wakes are pending, without waiting.
  void Forget() {
    std::lock_guard lock(mutex_);
    taken_ = wakes_;
  }

  bool Running() const {
    std::lock_guard lock(mutex_);
    return running_;
  }
  uint32_t PeriodMs() const {
    std::lock_guard lock(mutex_);
    return periodMs_;
  }
  int Pending() const {
    std::lock_guard lock(mutex_);
    return wakes_ - taken_;
  }
  // The most wakes ever waiting at once.
  int MostPending() const {
    std::lock_guard lock(mutex_);
    return mostPending_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool running_ = false;
  uint32_t periodMs_ = 0;
  int wakes_ = 0;
  int taken_ = 0;
  int mostPending_ = 0;
};

}  // namespace lumiflic::testing
