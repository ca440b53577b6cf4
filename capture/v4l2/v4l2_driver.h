#pragma once

#include <linux/videodev2.h>
#include <sys/time.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "capture/capture_driver.h"
#include "capture/v4l2/v4l2_syscalls.h"

namespace lumiflic {

// A V4L2 camera, streaming through memory-mapped buffers. A grab hands out the
// newest frame the device has finished, rows top-down as the device wrote them
// (packed first when the device pads them); other formats deliver nothing (the format record names
// them, so the negotiation turns them down).
class V4l2Driver final : public CaptureDriver {
 public:
  // How long a grab waits for a frame when none is ready.
  static constexpr int kGrabWaitMs = 100;
  static constexpr uint32_t kBufferCount = 4;

  // `chosen`, shared by the drivers of one device, carries the last format set
  // over to the next connection: the kernel keeps a device's own formats, but a
  // library conversion lasts only as long as the descriptor.
  explicit V4l2Driver(std::string path, V4l2Syscalls& calls = LibV4l2Syscalls(),
                      std::string card = {}, std::shared_ptr<DriverFormat> chosen = nullptr);
  ~V4l2Driver() override;
  V4l2Driver(const V4l2Driver&) = delete;
  V4l2Driver& operator=(const V4l2Driver&) = delete;

  std::string Name() const override;
  bool Connect() override;
  void Disconnect() override;
  bool IsConnected() const override;
  std::vector<DriverFormat> Formats() const override;
  bool SetFormat(const DriverFormat& format) override;
  DriverFormat CurrentDriverFormat() const override;
  VideoFormat CurrentFormat() const override;
  bool GrabFrame(FrameReceiver& receiver) override;

  // The device has gone (ENODEV); nothing more is asked of it.
  bool IsGone() const { return gone_; }
  const std::string& Path() const { return path_; }

  // The buffer behind the last delivered frame, as the device stamped it.
  struct FrameStamp {
    uint32_t sequence = 0;
    timeval timestamp{};
    bool monotonic = false;  // timestamp on CLOCK_MONOTONIC
  };
  const FrameStamp& LastFrame() const { return lastFrame_; }

 private:
  enum class Layout { kYuyv, kBgr24, kOther };
  struct Mapping {
    void* start = nullptr;
    size_t length = 0;
  };

  bool Call(unsigned long request, void* arg) const;
  bool ReadFormat();
  bool ApplyFormat(const DriverFormat& format);
  bool StartStreaming();
  void StopStreaming();
  void Requeue(uint32_t index);
  bool Ready(int timeoutMs);
  bool Drain(int& held, size_t& dequeued);
  bool Broken(const v4l2_buffer& b) const;
  void Deliver(uint32_t index, FrameReceiver& receiver);

  std::string path_;
  V4l2Syscalls& calls_;
  std::string card_;
  std::shared_ptr<DriverFormat> chosen_;
  int fd_ = -1;
  mutable bool gone_ = false;

  // The current format as the device reports it.
  uint32_t pixelFormat_ = 0;
  uint32_t width_ = 0;
  uint32_t height_ = 0;
  uint32_t bytesPerLine_ = 0;
  uint32_t sizeImage_ = 0;
  bool emulated_ = false;
  std::string description_;
  Layout layout_ = Layout::kOther;

  std::vector<Mapping> buffers_;
  bool streaming_ = false;
  std::vector<uint8_t> packed_;  // rows repacked for delivery, sized with the format
  FrameStamp heldStamp_;
  FrameStamp lastFrame_;
};

// What a scan of the device directory found: a node with the capture capability.
struct V4l2Node {
  std::string path;
  std::string card;
  std::shared_ptr<DriverFormat> chosen = std::make_shared<DriverFormat>();
};

// The nodes video<N> in `dir` that can capture video, by rising N.
std::vector<V4l2Node> FindCaptureNodes(V4l2Syscalls& calls, const std::string& dir = "/dev");

// The probe's drivers: index i is the i-th capture node found, or the i-th of
// a list of paths given instead of a scan.
class V4l2DriverSource final : public DriverSource {
 public:
  explicit V4l2DriverSource(V4l2Syscalls& calls = LibV4l2Syscalls(), std::string dir = "/dev");
  explicit V4l2DriverSource(std::vector<std::string> paths,
                            V4l2Syscalls& calls = LibV4l2Syscalls());

  std::unique_ptr<CaptureDriver> DriverAt(int index) override;
  // The nodes behind the indices (scanning on first use).
  const std::vector<V4l2Node>& Nodes();

 private:
  V4l2Syscalls& calls_;
  std::string dir_;
  bool scanned_ = false;
  std::vector<V4l2Node> nodes_;
};

}  // namespace lumiflic
