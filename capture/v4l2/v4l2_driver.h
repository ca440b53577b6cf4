#pragma once

#include <linux/videodev2.h>
#include <sys/time.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "capture/capture_driver.h"
#include "capture/v4l2/v4l2_syscalls.h"

namespace lumiflic {

// A buffer as the device stamped it.
struct V4l2FrameStamp {
  uint32_t sequence = 0;
  timeval timestamp{};
  bool monotonic = false;  // timestamp on CLOCK_MONOTONIC
  int64_t captureNs = 0;   // the timestamp when monotonic, else when it was taken
};

// A finished buffer the capture thread keeps for the next grab.
struct V4l2HeldBuffer {
  uint32_t index = 0;
  uint32_t bytes = 0;
  V4l2FrameStamp stamp;
};

// A V4L2 camera, streaming through memory-mapped buffers. A grab hands out the
// newest frame the device has finished: YUYV and BGR24 rows top-down as the device
// wrote them (packed first when the device pads them), MJPEG decoded to bottom-up
// BGR24 (only the newest frame is decoded). Other formats are not offered and
// never streamed.
//
// With a frame arrival set, a capture thread waits on the device (poll), takes
// each finished buffer at once, keeps only the newest for the next grab and gives
// the rest straight back, so the device always has buffers to fill.
class V4l2Driver final : public CaptureDriver {
 public:
  // How long a grab waits for a frame when none is ready.
  static constexpr int kGrabWaitMs = 100;
  static constexpr uint32_t kBufferCount = 4;
  // How long the capture thread's poll waits before it looks whether to stop.
  static constexpr int kArrivalWaitMs = 20;

  // `chosen`, shared by the drivers of one device, carries the last format set
  // over to the next connection: the kernel keeps a device's own formats, but a
  // library conversion lasts only as long as the descriptor.
  // `identity`, when known from a scan, is what Identity() answers before a connect.
  explicit V4l2Driver(std::string path, V4l2Syscalls& calls = LibV4l2Syscalls(),
                      std::string card = {}, std::shared_ptr<DriverFormat> chosen = nullptr,
                      std::string identity = {});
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
  bool DeliversOnItsOwn() const override { return true; }
  void SetFrameArrival(FrameArrival* arrival) override;
  uint64_t DroppedFrames() const override { return ready_.Dropped(); }
  CameraProblem Problem() const override { return gone_ ? CameraProblem::kGone : problem_; }
  bool IsVideoNode() const override { return true; }
  std::string Identity() const override;

  // Opens the device only to read what it is and offers, without streaming:
  // card, identity, the formats (also in Formats() until Disconnect), and the
  // problem when it would not answer a Connect. Leaves it closed.
  struct Description {
    std::string card;
    std::string identity;
    CameraProblem problem = CameraProblem::kNone;
    std::vector<DriverFormat> formats;
  };
  Description Describe();

  // The device has gone (ENODEV); nothing more is asked of it.
  bool IsGone() const { return gone_; }
  const std::string& Path() const { return path_; }
  const std::string& Card() const { return card_; }

  // The buffer behind the last delivered frame, as the device stamped it.
  using FrameStamp = V4l2FrameStamp;
  const FrameStamp& LastFrame() const { return lastFrame_; }

 private:
  enum class Layout { kYuyv, kBgr24, kMjpeg, kOther };
  struct Mapping {
    void* start = nullptr;
    size_t length = 0;
  };

  bool Call(unsigned long request, void* arg) const;
  bool Open();
  bool Reopen();
  std::vector<DriverFormat> Enumerate() const;
  DriverFormat Route(const DriverFormat& format, const std::vector<DriverFormat>& all) const;
  bool ReadFormat();
  bool ApplyFormat(const DriverFormat& format);
  bool StartStreaming();
  void StopStreaming();
  void Requeue(uint32_t index);
  bool Ready(int timeoutMs);
  bool Drain(int& held, size_t& dequeued);
  bool Broken(const v4l2_buffer& b) const;
  bool Deliver(uint32_t index, FrameReceiver& receiver);
  bool Decode(const uint8_t* jpeg, uint32_t size);
  void StartWaiter();
  void StopWaiter();
  void Wait();

  std::string path_;
  V4l2Syscalls& calls_;
  std::string card_;
  std::string busInfo_;
  std::shared_ptr<DriverFormat> chosen_;
  int fd_ = -1;
  mutable std::atomic<bool> gone_ = false;
  CameraProblem problem_ = CameraProblem::kNone;
  bool requested_ = false;  // buffers were requested on this descriptor

  // The current format as the device reports it.
  uint32_t pixelFormat_ = 0;
  uint32_t width_ = 0;
  uint32_t height_ = 0;
  uint32_t bytesPerLine_ = 0;
  uint32_t sizeImage_ = 0;
  bool emulated_ = false;
  std::string description_;
  v4l2_fract timePerFrame_{};  // 0/0 when the device does not say
  Layout layout_ = Layout::kOther;

  std::vector<Mapping> buffers_;
  bool streaming_ = false;
  std::vector<uint8_t> packed_;  // rows repacked (or decoded) for delivery, sized with the format
  void* decoder_ = nullptr;      // libjpeg-turbo's handle, made on the first MJPEG frame
  uint32_t heldBytes_ = 0;       // bytes used in the held buffer
  FrameStamp heldStamp_;
  FrameStamp lastFrame_;

  // The camera's own pace: the capture thread and the buffer it keeps for the grab.
  using Held = V4l2HeldBuffer;
  FrameArrival* arrival_ = nullptr;
  NewestFrame<Held> ready_;
  std::mutex queueMutex_;  // the thread's and the grab's calls on the buffer queue
  std::atomic<bool> stopWaiting_ = false;
  std::thread waiter_;
};

// The formats Lumiflic can take, in the order a user would pick them: what the
// device sends natively (BGR24, YUYV, then MJPEG, which is decoded here) and then
// the capture library's conversions, at sizes the device sends none of these.
std::vector<DriverFormat> UsableFormats(const std::vector<DriverFormat>& all);

// The format to start with: the largest size that reports at least 30 frames a
// second, the first of them in `formats`' order; when none does, the fastest (the
// larger size among equals); none (pixelFormat 0) when no format reports a rate.
DriverFormat DefaultFormat(const std::vector<DriverFormat>& formats);

// The names video<N> in `dir`, by rising N, as full paths: cheap, opens nothing.
std::vector<std::string> ListVideoNodes(V4l2Syscalls& calls, const std::string& dir = "/dev");

// What a scan of the device directory found.
struct V4l2Node {
  std::string path;
  std::string card;
  std::string identity;                          // bus info, else the path
  CameraProblem problem = CameraProblem::kNone;  // kNotCamera: metadata, output or not V4L2
  std::shared_ptr<DriverFormat> chosen = std::make_shared<DriverFormat>();
};

// Every node video<N> in `dir`, by rising N (no limit on N), each asked for what
// it is; nodes that cannot be opened are kept with the reason.
std::vector<V4l2Node> FindVideoNodes(V4l2Syscalls& calls, const std::string& dir = "/dev");

// The nodes of FindVideoNodes that may be cameras (all but kNotCamera).
std::vector<V4l2Node> FindCaptureNodes(V4l2Syscalls& calls, const std::string& dir = "/dev");

// The probe's drivers: index i is the i-th capture node found, or the i-th of
// a list of paths given instead of a scan.
class V4l2DriverSource final : public DriverSource {
 public:
  explicit V4l2DriverSource(V4l2Syscalls& calls = LibV4l2Syscalls(), std::string dir = "/dev");
  explicit V4l2DriverSource(std::vector<std::string> paths,
                            V4l2Syscalls& calls = LibV4l2Syscalls());

  std::unique_ptr<CaptureDriver> DriverAt(int index) override;
  void Refresh() override { Rescan(); }
  // The nodes behind the indices (scanning on first use).
  const std::vector<V4l2Node>& Nodes();
  // Scans again (a given list of paths is asked again); a node whose identity was
  // seen before keeps the format chosen for it.
  const std::vector<V4l2Node>& Rescan();
  // The index of the node with `identity`, or -1.
  int IndexOf(const std::string& identity);

 private:
  std::vector<V4l2Node> Scan();

  V4l2Syscalls& calls_;
  std::string dir_;
  std::vector<std::string> paths_;  // given instead of a scan
  bool scanned_ = false;
  std::vector<V4l2Node> nodes_;
  std::vector<std::pair<std::string, std::shared_ptr<DriverFormat>>> chosen_;  // by identity
};

}  // namespace lumiflic
