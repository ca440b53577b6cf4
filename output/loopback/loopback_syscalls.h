#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace lumiflic {

// What the loopback writer asks of the system, so that tests can put an in-process
// device (and clock) in place of the kernel. Each call behaves as its namesake: -1
// with errno set on failure.
class LoopbackSyscalls {
 public:
  virtual ~LoopbackSyscalls() = default;
  // The video nodes (/dev/videoN) in number order.
  virtual std::vector<std::string> VideoNodes() = 0;
  virtual int Open(const char* path, int flags) = 0;
  virtual int Close(int fd) = 0;
  virtual int Ioctl(int fd, unsigned long request, void* arg) = 0;
  virtual ssize_t Write(int fd, const void* data, size_t size) = 0;
  // A monotonic clock, in nanoseconds.
  virtual int64_t NowNs() = 0;
  // Waits on `wake` (whose mutex `lock` holds) until NowNs() reaches `deadlineNs` or
  // the waker notifies; may return early, the caller checks again.
  virtual void WaitUntil(int64_t deadlineNs, std::unique_lock<std::mutex>& lock,
                         std::condition_variable& wake) = 0;
};

// The kernel's calls and the steady clock.
LoopbackSyscalls& KernelLoopbackSyscalls();

}  // namespace lumiflic
