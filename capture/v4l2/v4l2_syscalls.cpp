/*
 * Implements the system-call interface twice, through libv4l2 and straight to the kernel, behind
 * two accessors that each hand out one shared, stateless object. In the libv4l2 form, opening
 * settles the route: a capture node is registered with the library, while any other descriptor
 * stays a plain kernel one. Later calls need no check of their own, and both forms share the same
 * stat and directory listing.
 */
#include "capture/v4l2/v4l2_syscalls.h"

#include <fcntl.h>
#include <libv4l2.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

#include "v4l2/video_node.h"

namespace lumiflic {

namespace {

// Whether the node captures video, asked of the kernel directly.
bool IsCaptureNode(int fd) {
  v4l2_capability cap{};
  // A failed query, as on a file that is not V4L2, counts as no capture node.
  if (RetryInterrupted([&] { return ::ioctl(fd, VIDIOC_QUERYCAP, &cap); }) < 0) return false;
  return (NodeCapabilities(cap) & V4L2_CAP_VIDEO_CAPTURE) != 0;
}

class LibV4l2 final : public V4l2Syscalls {
 public:
  // A descriptor libv4l2 was not given passes through its calls to the kernel.
  int Open(const char* path, int flags) override {
    const int fd = ::open(path, flags);
    if (fd < 0 || !IsCaptureNode(fd)) return fd;
    // Flags of 0 leave the library's format conversion on.
    if (v4l2_fd_open(fd, 0) < 0) {
      // close() may overwrite errno, and the caller needs the reason the registration failed.
      const int error = errno;
      ::close(fd);
      errno = error;
      return -1;
    }
    return fd;
  }
  int Close(int fd) override { return v4l2_close(fd); }
  int Ioctl(int fd, unsigned long request, void* arg) override {
    return v4l2_ioctl(fd, request, arg);
  }
  void* Mmap(size_t length, int prot, int flags, int fd, int64_t offset) override {
    return v4l2_mmap(nullptr, length, prot, flags, fd, offset);
  }
  // Pairs with v4l2_mmap: under conversion the address can belong to libv4l2's own buffer.
  int Munmap(void* addr, size_t length) override { return v4l2_munmap(addr, length); }
  // libv4l2 has no poll of its own; its descriptors are the device's.
  int Poll(pollfd* fds, nfds_t count, int timeoutMs) override {
    return ::poll(fds, count, timeoutMs);
  }
};

class Kernel final : public V4l2Syscalls {
 public:
  int Open(const char* path, int flags) override { return ::open(path, flags); }
  int Close(int fd) override { return ::close(fd); }
  int Ioctl(int fd, unsigned long request, void* arg) override { return ::ioctl(fd, request, arg); }
  void* Mmap(size_t length, int prot, int flags, int fd, int64_t offset) override {
    return ::mmap(nullptr, length, prot, flags, fd, offset);
  }
  int Munmap(void* addr, size_t length) override { return ::munmap(addr, length); }
  int Poll(pollfd* fds, nfds_t count, int timeoutMs) override {
    return ::poll(fds, count, timeoutMs);
  }
};

}  // namespace

// Follows symbolic links, so a link answers for its target.
int V4l2Syscalls::Stat(const char* path, struct stat* st) {
  return ::stat(path, st);
}

std::vector<std::string> V4l2Syscalls::ListDirectory(const std::string& dir) {
  return DirectoryNames(dir);
}

V4l2Syscalls& LibV4l2Syscalls() {
  // Built on the first call and kept until exit, so drivers can hold the reference.
  static LibV4l2 calls;
  return calls;
}

V4l2Syscalls& KernelSyscalls() {
  static Kernel calls;
  return calls;
}

}  // namespace lumiflic
