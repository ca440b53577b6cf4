// The camera's pace on the kernel's virtual camera, run inside the virtual machine of
// v4l2/run_v4l2_vm.sh with vivid and v4l2loopback: vivid at 30 fps feeds the
// connection, each new frame wakes a tick, each painted picture goes to the loopback
// device once, and a reader on the loopback device counts what arrives. Reports the
// pictures a second the reader got and the latency from vivid's buffer timestamp to
// the writer's write(). No display: the main loop stands in for the window's.
#include <fcntl.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "capture/camera_connection.h"
#include "capture/v4l2/v4l2_driver.h"
#include "effects/effects.h"
#include "output/loopback/loopback_writer.h"
#include "pipeline/frame_cycle.h"

namespace lumiflic {
namespace {

constexpr char kCamera[] = "/dev/video0";
constexpr char kLoopback[] = "/dev/video9";
constexpr uint32_t kFps = 30;
constexpr int kSeconds = 6;

int failures = 0;

void Check(bool ok, const std::string& what) {
  if (!ok) ++failures;
  std::printf("%s: %s\n", ok ? "ok" : "FAIL", what.c_str());
}

// The user picks YUYV at 320x180, vivid's webcam size that is cheapest to make, at
// 30 fps.
struct Prompter final : CameraPrompter {
  bool ChooseFormat(CaptureDriver& driver) override {
    for (DriverFormat f : driver.Formats()) {
      if (f.pixelFormat == V4L2_PIX_FMT_YUYV && f.width == 320 && f.height == 180) {
        f.intervalNumerator = 1;
        f.intervalDenominator = kFps;
        return driver.SetFormat(f);
      }
    }
    return false;
  }
  void TellUnsupportedFormat() override {}
  void PromptBaseShot() override {}
};

// The window's event loop: each wake of the camera one tick.
class MainLoop final : public TickTimer {
 public:
  void Start(uint32_t) override { timerStarted = true; }
  void Stop() override {}
  void TickSoon() override {
    std::lock_guard lock(mutex_);
    ++wakes_;
    mostWaiting_ = std::max(mostWaiting_, wakes_ - taken_);
    changed_.notify_all();
  }
  bool TakeWake(std::chrono::milliseconds within) {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, within, [&] { return wakes_ > taken_; })) return false;
    ++taken_;
    return true;
  }
  int MostWaiting() {
    std::lock_guard lock(mutex_);
    return mostWaiting_;
  }
  bool timerStarted = false;

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int wakes_ = 0, taken_ = 0, mostWaiting_ = 0;
};

struct Calls final : FrameCycleCalls {
  void GrabFrame() override { newFrame = connection->GrabFrame(); }
  void NotifyBaseRegistered() override {}
  void RepaintNow() override {}
  CameraConnection* connection = nullptr;
  bool newFrame = false;
};

// vivid stamps a frame with the end of its period by default, ahead of the time it
// hands the buffer over; the start of exposure is the time the frame is there.
bool StampAtStartOfExposure() {
  const int fd = ::open(kCamera, O_RDWR);
  if (fd < 0) return false;
  bool set = false;
  v4l2_queryctrl q{};
  q.id = V4L2_CTRL_FLAG_NEXT_CTRL;
  while (::ioctl(fd, VIDIOC_QUERYCTRL, &q) == 0) {
    if (std::strcmp(reinterpret_cast<const char*>(q.name), "Timestamp Source") == 0) {
      v4l2_control c{q.id, 1};  // Start of Exposure
      set = ::ioctl(fd, VIDIOC_S_CTRL, &c) == 0;
      break;
    }
    q.id |= V4L2_CTRL_FLAG_NEXT_CTRL;
  }
  ::close(fd);
  return set;
}

double Millis(int64_t ns) {
  return static_cast<double>(ns) / 1e6;
}

void Run() {
  Check(StampAtStartOfExposure(), "vivid stamps frames at the start of exposure");
  V4l2DriverSource source(std::vector<std::string>{kCamera}, KernelSyscalls());
  Prompter prompter;
  MainLoop loop;
  FrameStore store;
  EffectState effects;
  Calls calls;
  CameraConnection connection(store, effects, calls, loop);
  calls.connection = &connection;
  Check(connection.OpenFirstCamera(source, prompter) == OpenOutcome::kRunning,
        "vivid opens at 320x180 YUYV");
  if (!connection.IsOpen()) return;
  Check(connection.CameraFps() == kFps,
        "vivid runs at " + std::to_string(connection.CameraFps()) + " fps");

  LoopbackWriter writer(KernelLoopbackSyscalls());
  std::mutex measured;
  std::vector<int64_t> latencies;
  writer.onPictureWritten = [&](int64_t captured, int64_t written) {
    std::lock_guard lock(measured);
    latencies.push_back(written - captured);
  };
  const bool started =
      writer.Start(kLoopback, static_cast<uint16_t>(store.width),
                   static_cast<uint16_t>(store.height), static_cast<int>(connection.CameraFps()));
  Check(started, "the virtual camera starts at the camera's rate");
  if (!started) return;
  v4l2_streamparm parm{};
  parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  const int reader = ::open(kLoopback, O_RDWR);
  const bool declared = reader >= 0 && ::ioctl(reader, VIDIOC_G_PARM, &parm) == 0 &&
                        parm.parm.capture.timeperframe.numerator == 1 &&
                        parm.parm.capture.timeperframe.denominator == kFps;
  Check(declared, "readers are told " + std::to_string(parm.parm.capture.timeperframe.numerator) +
                      "/" + std::to_string(parm.parm.capture.timeperframe.denominator) + " s");
  int captureType = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  ::ioctl(reader, VIDIOC_STREAMON, &captureType);

  // The reader: every frame with the time it came, and whether it differs from the
  // one before (vivid's on-screen counter changes every frame).
  std::atomic<bool> reading = true;
  std::vector<int64_t> arrivals;
  int distinct = 0;
  std::thread readerThread([&] {
    const size_t frameBytes = size_t{store.width} * 2 * store.height;
    std::vector<uint8_t> frame(frameBytes + 4096), last;
    while (reading) {
      pollfd p{reader, POLLIN, 0};
      if (::poll(&p, 1, 200) <= 0) continue;
      const ssize_t n = ::read(reader, frame.data(), frame.size());
      if (n <= 0) continue;
      arrivals.push_back(MonotonicNowNs());
      if (last.size() != static_cast<size_t>(n) ||
          std::memcmp(last.data(), frame.data(), last.size()) != 0) {
        ++distinct;
        last.assign(frame.begin(), frame.begin() + n);
      }
    }
  });

  connection.SetOutputsOn(true);
  Check(connection.FollowsCamera(), "with the virtual camera on the ticks follow the camera");
  int ticks = 0;
  int64_t lastCapture = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kSeconds);
  while (std::chrono::steady_clock::now() < end) {
    if (!loop.TakeWake(std::chrono::milliseconds(500))) continue;
    RunFrameTick(store, effects, calls, kEffectTable);
    ++ticks;
    if (calls.newFrame && connection.LastCaptureNs() != lastCapture) {
      lastCapture = connection.LastCaptureNs();
      writer.Submit(store.output.data(), static_cast<uint16_t>(store.width),
                    static_cast<uint16_t>(store.height), lastCapture);
    }
  }
  reading = false;
  readerThread.join();
  const uint64_t repeats = writer.FramesRepeated();
  writer.Stop();
  ::close(reader);
  const uint64_t skipped = connection.driver()->DroppedFrames();
  connection.SetOutputsOn(false);
  Check(loop.timerStarted, "with it off they go back to the interval's timer");
  connection.Close();

  // The first second is the start-up's: the rate is taken over the rest.
  const int64_t from = arrivals.empty() ? 0 : arrivals.front() + 1'000'000'000;
  const auto counted =
      std::count_if(arrivals.begin(), arrivals.end(), [&](int64_t t) { return t >= from; });
  const double span = arrivals.empty() ? 0 : Millis(arrivals.back() - from) / 1000;
  const double rate = span > 0 ? static_cast<double>(counted - 1) / span : 0;
  std::sort(latencies.begin(), latencies.end());
  auto at = [&](double p) {
    return latencies.empty()
               ? 0.0
               : Millis(latencies[std::min(latencies.size() - 1,
                                           static_cast<size_t>(p * latencies.size()))]);
  };
  const double period = 1000.0 / kFps;
  std::printf("ticks %d in %d s, most waiting %d, camera frames skipped %llu\n", ticks, kSeconds,
              loop.MostWaiting(), static_cast<unsigned long long>(skipped));
  std::printf(
      "reader: %zu frames, %d distinct, %.2f a second after the first second; writer "
      "repeats %llu\n",
      arrivals.size(), distinct, rate, static_cast<unsigned long long>(repeats));
  std::printf(
      "latency vivid timestamp -> write(): median %.2f ms (%.2f periods), p99 %.2f ms "
      "(%.2f periods), %zu pictures\n",
      at(0.5), at(0.5) / period, at(0.99), at(0.99) / period, latencies.size());
  Check(loop.MostWaiting() <= 1, "at most one tick waits");
  // An emulated machine on a loaded host is slow: the rate is checked with room (still
  // far above the default interval's 4 a second), the latency reported.
  Check(rate >= 0.6 * kFps && rate <= 1.05 * kFps,
        "the reader gets pictures at the camera's rate (" + std::to_string(rate) + ")");
  Check(distinct >= static_cast<int>(0.5 * kFps * (kSeconds - 1)),
        "each a new picture (" + std::to_string(distinct) + " distinct)");
}

}  // namespace
}  // namespace lumiflic

int main() {
  lumiflic::Run();
  std::printf("LUMIFLIC-VM pace: %s (%d failed)\n", lumiflic::failures == 0 ? "PASS" : "FAIL",
              lumiflic::failures);
  return lumiflic::failures == 0 ? 0 : 1;
}
