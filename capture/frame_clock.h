#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "capture/frame_arrival.h"

namespace lumiflic {

// A sensor's clock: a thread that makes frame `first`, `first` + 1, ... ready, one
// every period, each put into `frames` with the time it was made. A late wake-up
// (a loaded machine) skips the frames it missed, as a sensor does.
class FrameClock {
 public:
  FrameClock() = default;
  ~FrameClock() { Stop(); }
  FrameClock(const FrameClock&) = delete;
  FrameClock& operator=(const FrameClock&) = delete;

  // Starts (or restarts) the thread.
  void Start(int64_t periodNs, uint32_t first, NewestFrame<uint32_t>& frames);
  // Stops and joins the thread. Harmless when not started.
  void Stop();
  bool Running() const { return thread_.joinable(); }

 private:
  void Run(int64_t periodNs, uint32_t first, NewestFrame<uint32_t>& frames);

  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace lumiflic
