/*
 * Passes the loopback writer's device calls straight to the kernel and its timing to the steady
 * clock, through one shared object that holds no state of its own.
 */
#include "output/loopback/loopback_syscalls.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>

#include "v4l2/video_node.h"

namespace lumiflic {

namespace {

class Kernel final : public LoopbackSyscalls {
 public:
  std::vector<std::string> VideoNodes() override {
    return VideoNodePaths(DirectoryNames("/dev"), "/dev");
  }
  int Open(const char* path, int flags) override { return ::open(path, flags); }
  int Close(int fd) override { return ::close(fd); }
  int Ioctl(int fd, unsigned long request, void* arg) override { return ::ioctl(fd, request, arg); }
  ssize_t Write(int fd, const void* data, size_t size) override { return ::write(fd, data, size); }
  int64_t NowNs() override {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  void WaitUntil(int64_t deadlineNs, std::unique_lock<std::mutex>& lock,
                 std::condition_variable& wake) override {
    // The deadline counts from the steady clock's epoch, as NowNs() does, so a time computed from
    // NowNs() needs no conversion.
    wake.wait_until(lock,
                    std::chrono::steady_clock::time_point(std::chrono::nanoseconds(deadlineNs)));
  }
};

}  // namespace

LoopbackSyscalls& KernelLoopbackSyscalls() {
  // Created on the first call, once even if threads race here, and kept until the program exits.
  static Kernel calls;
  return calls;
}

}  // namespace lumiflic
