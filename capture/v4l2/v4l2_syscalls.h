#pragma once

#include <poll.h>
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace lumiflic {

// The system calls the V4L2 driver makes, so that tests can put an in-process
// device in place of the kernel. Each behaves as its namesake: -1 (or MAP_FAILED)
// with errno set on failure.
class V4l2Syscalls {
 public:
  virtual ~V4l2Syscalls() = default;
  virtual int Open(const char* path, int flags) = 0;
  virtual int Close(int fd) = 0;
  virtual int Ioctl(int fd, unsigned long request, void* arg) = 0;
  virtual void* Mmap(size_t length, int prot, int flags, int fd, int64_t offset) = 0;
  virtual int Munmap(void* addr, size_t length) = 0;
  virtual int Poll(pollfd* fds, nfds_t count, int timeoutMs) = 0;
  // The names of the entries of directory `dir` (empty when it cannot be read).
  virtual std::vector<std::string> ListDirectory(const std::string& dir);
  // What the node at `path` is (stat(2)), for telling why it cannot be opened.
  virtual int Stat(const char* path, struct stat* st);
};

// Through libv4l2, which adds converted formats (BGR24 from an MJPEG-only camera).
// Only capture nodes are handed to libv4l2: it reports on stderr every other node
// it is given (metadata nodes, non-V4L2 files), which is no news to the user.
V4l2Syscalls& LibV4l2Syscalls();

// Straight to the kernel, without libv4l2's conversions.
V4l2Syscalls& KernelSyscalls();

}  // namespace lumiflic
