#pragma once

#include <linux/videodev2.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "output/loopback/loopback_syscalls.h"

namespace lumiflic {

// One node of the fake module, with the states of v4l2loopback 0.12.7: with
// exclusive_caps it offers OUTPUT until a writer attaches, CAPTURE while one is
// attached, and OUTPUT again when that writer (an opener that called STREAMON)
// closes. write() never blocks and marks the node as having a writer without
// marking the opener: closing then leaves neither side. The format stays while any
// opener holds the node.
struct FakeLoopbackNode {
  std::string driver = "v4l2 loopback";
  std::string card = "Lumiflic Camera";
  bool exclusiveCaps = true;
  int maxOpeners = 10;
  uint32_t maxWidth = 8192, maxHeight = 8192;

  bool readyForCapture = false;
  bool readyForOutput = true;
  uint32_t deviceCaps = 0;  // as the last QUERYCAP reported them
  int openers = 0;
  v4l2_pix_format format{};
  v4l2_fract timePerFrame{};  // the rate the writer declared
  size_t bufferSize = 0;
  bool removed = false;  // every call then fails with ENODEV
  int openError = 0;     // open fails with this errno

  std::vector<std::vector<uint8_t>> frames;
  std::vector<int64_t> frameTimes;

  uint32_t Caps() const;
};

// In-process devices and a virtual clock: WaitUntil moves the clock to the deadline
// at once, so that a session runs as fast as it can in virtual time, until
// `writeLimit` frames have gone out; then it waits for a real wake-up. With
// `realClock` the clock and the waits are the system's, for a writer and a
// caller that both pace themselves.
class FakeLoopback final : public LoopbackSyscalls {
 public:
  explicit FakeLoopback(bool realClock = false) : realClock_(realClock) {}

  FakeLoopbackNode& AddNode(const std::string& path);
  FakeLoopbackNode& Node(const std::string& path);

  std::vector<std::string> VideoNodes() override;
  int Open(const char* path, int flags) override;
  int Close(int fd) override;
  int Ioctl(int fd, unsigned long request, void* arg) override;
  ssize_t Write(int fd, const void* data, size_t size) override;
  int64_t NowNs() override;
  void WaitUntil(int64_t deadlineNs, std::unique_lock<std::mutex>& lock,
                 std::condition_variable& wake) override;

  // Thread-safe views and knobs for the test's thread.
  std::vector<std::string> Log();
  void ClearLog();
  void SetWriteLimit(size_t limit);
  size_t Writes(const std::string& path);
  // After `count` more successful writes, the next ones fail with `error`.
  void FailWritesAfter(size_t count, int error);
  // Removes the node (ENODEV) after `count` more writes.
  void RemoveAfter(const std::string& path, size_t count);

 private:
  struct Opener {
    std::string path;
    bool writer = false;
  };
  FakeLoopbackNode* NodeOf(int fd);
  void Record(const std::string& what) { log_.push_back(what); }

  const bool realClock_;
  std::mutex mutex_;
  std::map<std::string, FakeLoopbackNode> nodes_;
  std::vector<std::string> order_;
  std::map<int, Opener> openers_;
  int nextFd_ = 3;
  int64_t now_ = 1'000'000'000;
  size_t writeLimit_ = SIZE_MAX;
  size_t writes_ = 0;
  size_t failAfter_ = SIZE_MAX;
  int failErrno_ = 0;
  std::string removePath_;
  size_t removeAfter_ = SIZE_MAX;
  std::vector<std::string> log_;
  std::condition_variable* waiting_ = nullptr;
};

}  // namespace lumiflic
