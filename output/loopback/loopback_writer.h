#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "output/loopback/loopback_syscalls.h"
#include "pipeline/store_size.h"
#include "pipeline/translatable.h"

namespace lumiflic {

// Why a virtual camera session could not start or had to stop.
enum class LoopbackFaultKind {
  kNoDevice,     // no such node, or no loopback device at all
  kNotLoopback,  // the node is another driver's
  kBusy,         // another program writes to it, or it takes no more openers
  kStuck,        // it offers neither side (left so by a writer that never streamed)
  kSizeRefused,  // it did not take the picture's size or YUYV
  kRemoved,      // it went away while in use (ENODEV)
  kStalled,      // every write would block (EAGAIN) for kStalledNs
  kSystem,       // any other failing call: see `error`
};

struct LoopbackFault {
  LoopbackFaultKind kind = LoopbackFaultKind::kSystem;
  std::string path;
  int error = 0;                   // errno of the failing call, where there was one
  std::string call;                // the failing call, for kSystem
  uint32_t width = 0, height = 0;  // kSizeRefused: what the device kept
};

// What happened, for the user, in the language `tr` gives (English by default).
std::string DescribeLoopbackFault(const LoopbackFault& fault, TranslateText tr = KeepEnglish);

struct LoopbackDevice {
  std::string path;
  std::string card;  // the name readers list ("Lumiflic Camera")
};

// The first node whose driver is "v4l2 loopback", in number order.
std::optional<LoopbackDevice> FindLoopbackDevice(LoopbackSyscalls& calls);

// Writes the painted picture to a v4l2loopback device as YUYV, whole frames, from a
// thread of its own: each new picture once, as soon as it comes; when none comes
// for two periods of the declared rate (the camera stalled), the last one again,
// once a period, so readers are never starved. Submit never waits on the device
// and allocates nothing: it copies the picture into one of three buffers the
// session set up. A fault stops the thread, which then waits for Stop; Fault()
// tells what happened.
class LoopbackWriter {
 public:
  explicit LoopbackWriter(LoopbackSyscalls& calls) : calls_(calls) {}
  ~LoopbackWriter() { Stop(); }
  LoopbackWriter(const LoopbackWriter&) = delete;
  LoopbackWriter& operator=(const LoopbackWriter&) = delete;

  // Opens and sets up `path` for pictures of width x height (an odd width drops its
  // last column) at `fps` frames a second, and starts the thread. False with
  // Fault() set when the device cannot be had, or the session's pictures and
  // thread do not fit in `limits` (the machine's, by default) or memory.
  bool Start(const std::string& path, uint16_t width, uint16_t height, int fps);
  bool Start(const std::string& path, uint16_t width, uint16_t height, int fps,
             const MemoryLimits& limits);

  // What a session at width x height takes: its pictures and its thread's stack.
  static uint64_t SessionBytes(uint16_t width, uint16_t height);
  // Stops the thread, then STREAMOFF and close. Harmless when not started.
  void Stop();
  // Waits until every picture submitted has reached the device (or a fault came),
  // for a caller that must not have a picture replaced before it is shown (the
  // filter; never the window's tick).
  void WaitUntilShown();
  // The end of a run: waits until every picture submitted has reached the device
  // and the last one has been shown for its period (or a fault came), then stops.
  void Finish();

  // A bottom-up B,G,R picture of the session's size (rows of width * 3 bytes), the
  // frame store's `output`, with the time its camera frame was captured (on the
  // monotonic clock, 0 when unknown). False, doing nothing, when no session runs or
  // the size is another.
  bool Submit(const uint8_t* bgr, uint16_t width, uint16_t height, int64_t captureNs = 0);

  // Told on the writer's thread after each new picture's write() returned: its
  // capture time and the clock then. Set before Start; for measurements.
  std::function<void(int64_t captureNs, int64_t writtenNs)> onPictureWritten;

  // A session is on and has met no fault.
  bool Running() const;
  // The fault that ended the session or stopped Start, if any.
  std::optional<LoopbackFault> Fault() const;
  const std::string& Path() const { return path_; }
  // Frames written so far in this session, and how many of them repeated the last
  // picture because no new one came.
  uint64_t FramesWritten() const;
  uint64_t FramesRepeated() const;
  // The number of periods without a new picture after which the last is repeated.
  static constexpr int kStallPeriods = 2;
  // A device that takes no frame for this long has stalled: a fault, not a run that
  // goes on writing nothing.
  static constexpr int64_t kStalledNs = 2'000'000'000;

 private:
  void Run();
  bool Fail(LoopbackFaultKind kind, int error = 0, const char* call = "", uint32_t width = 0,
            uint32_t height = 0);
  void CloseDevice();

  LoopbackSyscalls& calls_;
  std::string path_;
  int fd_ = -1;
  uint16_t width_ = 0, height_ = 0;
  uint32_t yuyvWidth_ = 0;
  int64_t periodNs_ = 0;

  // Three B,G,R pictures: the tick writes `back_`, swaps it with `pending_` and marks
  // it new; the thread swaps `pending_` with `front_` and converts that.
  static constexpr int kPictures = 3;
  std::vector<uint8_t> pictures_[kPictures];
  uint8_t* back_ = nullptr;
  uint8_t* pending_ = nullptr;
  uint8_t* front_ = nullptr;
  std::vector<uint8_t> frame_;  // the YUYV frame last written

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool fresh_ = false;  // pending_ holds a picture the thread has not taken
  // Pictures submitted, the number of the one in frame_, and of the last one that
  // reached the device, and when; `progress_` tells Finish of each write.
  uint64_t submitted_ = 0, converted_ = 0, shown_ = 0;
  int64_t shownNs_ = 0;
  std::condition_variable progress_;
  int64_t backCapture_ = 0, pendingCapture_ = 0, frontCapture_ = 0;
  bool stop_ = false;
  std::optional<LoopbackFault> fault_;
  uint64_t written_ = 0;
  uint64_t repeated_ = 0;
  std::thread thread_;
};

}  // namespace lumiflic
