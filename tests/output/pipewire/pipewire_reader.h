#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace lumiflic::testing {

// A reader of a camera node as call programs read one: a consumer stream with the
// properties WirePlumber's policy needs, taking YUY2 at any size. It keeps every
// frame it gets (tests use small pictures) with its arrival time.
class PipeWireReader {
 public:
  struct Frame {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> yuyv;  // rows of width * 2 bytes, top-down
    std::chrono::steady_clock::time_point arrived;
  };

  PipeWireReader();
  ~PipeWireReader();
  // Connects to the node called `target` (its node.name or serial).
  bool Start(const std::string& target);
  void Stop();

  // Waits until at least `count` frames have come in all, or `timeout` passed.
  bool WaitForFrames(size_t count, std::chrono::milliseconds timeout);
  std::vector<Frame> Frames() const;
  size_t FrameCount() const;

  struct Loop;

 private:
  friend struct Loop;
  std::unique_ptr<Loop> loop_;
  mutable std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<Frame> frames_;
  uint32_t width_ = 0, height_ = 0;
};

// The nodes the daemon has now: node.name -> the node's properties.
std::multimap<std::string, std::map<std::string, std::string>> ListPipeWireNodes();

}  // namespace lumiflic::testing
