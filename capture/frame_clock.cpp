/*
 * A thread waits for each due time and puts a frame number with its time into `frames`, which must
 * outlive the thread; Stop wakes and joins it.
 */
#include "capture/frame_clock.h"

#include <chrono>

namespace lumiflic {

void FrameClock::Start(int64_t periodNs, uint32_t first, NewestFrame<uint32_t>& frames) {
  Stop();
  stop_ = false;
  thread_ = std::thread([this, periodNs, first, &frames] { Run(periodNs, first, frames); });
}

void FrameClock::Stop() {
  if (!thread_.joinable()) return;
  {
    // Under the lock, so Run cannot miss it between check and sleep.
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void FrameClock::Run(int64_t periodNs, uint32_t first, NewestFrame<uint32_t>& frames) {
  // steady_clock is CLOCK_MONOTONIC on Linux, the clock of the capture times.
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  const auto period = std::chrono::nanoseconds(periodNs);
  uint64_t made = 0;
  std::unique_lock lock(mutex_);
  for (;;) {
    const auto due = start + period * static_cast<int64_t>(made + 1);
    if (wake_.wait_until(lock, due, [this] { return stop_; })) return;
    const auto now = Clock::now();
    // With a 10 ms period, waking at 35 ms makes this 3: frame first + 2 goes out, and 40 ms is
    // due next.
    made = static_cast<uint64_t>((now - start) / period);
    const int64_t ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
    lock.unlock();
    frames.Put({static_cast<uint32_t>(first + made - 1), ns});
    lock.lock();
  }
}

}  // namespace lumiflic
