#include "output/loopback/loopback_syscalls.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

namespace lumiflic {

namespace {

class Kernel final : public LoopbackSyscalls {
 public:
  std::vector<std::string> VideoNodes() override {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/dev", error)) {
      names.push_back(entry.path().filename().string());
    }
    return VideoNodesInNumberOrder(names);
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
    wake.wait_until(lock,
                    std::chrono::steady_clock::time_point(std::chrono::nanoseconds(deadlineNs)));
  }
};

}  // namespace

std::vector<std::string> VideoNodesInNumberOrder(const std::vector<std::string>& names) {
  std::vector<std::pair<unsigned long, std::string>> found;
  for (const std::string& name : names) {
    if (name.size() <= 5 || name.size() > 12 || name.compare(0, 5, "video") != 0) continue;
    const std::string digits = name.substr(5);
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      continue;
    }
    found.emplace_back(std::stoul(digits), "/dev/" + name);
  }
  std::sort(found.begin(), found.end());
  std::vector<std::string> paths;
  for (auto& entry : found) paths.push_back(std::move(entry.second));
  return paths;
}

LoopbackSyscalls& KernelLoopbackSyscalls() {
  static Kernel calls;
  return calls;
}

}  // namespace lumiflic
