/*
 * Turns signals from other threads into callbacks on the event loop through an eventfd: Signal()
 * adds to its counter, and the loop then calls the handler, which runs onWake_.
 */
#include "ui/app/camera_wake.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

#include <wx/evtloop.h>
#include <wx/evtloopsrc.h>

namespace lumiflic {

class CameraWake::Handler final : public wxEventLoopSourceHandler {
 public:
  explicit Handler(CameraWake& wake) : wake_(wake) {}
  void OnReadWaiting() override {
    uint64_t count = 0;
    // The read sets the counter back to zero, so three signals before it give one callback;
    // non-blocking, it fails when nothing is pending.
    if (read(wake_.fd_, &count, sizeof count) == sizeof count) wake_.onWake_();
  }
  void OnWriteWaiting() override {}
  void OnExceptionWaiting() override {}

 private:
  CameraWake& wake_;
};

CameraWake::CameraWake(std::function<void()> onWake) : onWake_(std::move(onWake)) {
  fd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (fd_ < 0) return;
  handler_ = new Handler(*this);
  source_ = wxEventLoopBase::AddSourceForFD(fd_, handler_, wxEVENT_SOURCE_INPUT);
}

CameraWake::~CameraWake() {
  // The source goes first, while the handler and descriptor it uses still exist.
  delete source_;  // stops watching
  delete handler_;
  if (fd_ >= 0) close(fd_);
}

void CameraWake::Signal() {
  const uint64_t one = 1;
  // Fails only when the counter is full, and then a wake is pending anyway.
  if (fd_ >= 0 && write(fd_, &one, sizeof one) < 0) return;
}

}  // namespace lumiflic
