#pragma once

#include <functional>

class wxEventLoopSource;

namespace lumiflic {

// Wakes the user-interface thread from a camera's thread without allocating: an
// eventfd the event loop watches. Wakes that come before the loop has run the
// handler are one wake.
class CameraWake {
 public:
  explicit CameraWake(std::function<void()> onWake);
  ~CameraWake();
  CameraWake(const CameraWake&) = delete;
  CameraWake& operator=(const CameraWake&) = delete;

  // From any thread.
  void Signal();

 private:
  class Handler;
  int fd_ = -1;
  std::function<void()> onWake_;
  Handler* handler_ = nullptr;
  wxEventLoopSource* source_ = nullptr;
};

}  // namespace lumiflic
