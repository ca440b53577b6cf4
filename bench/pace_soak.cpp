// The program's camera pace in real time: a camera that delivers on its own (the
// demo camera's clock, or a fake V4L2 camera fed at its rate from a thread of its
// own), the connection waking a tick for each new frame, the frame cycle on a main
// loop that stands in for the window's, with the virtual camera's writer and a
// recording on. A key press (Down: the next effect) every few seconds takes every
// effect in turn. Prints what reached the outputs and how late:
//
//   - distinct pictures a second written to the virtual camera and put into the clip
//   - pictures the encoder dropped, camera frames the ticks skipped
//   - latency from the frame's capture (the V4L2 buffer's timestamp, the demo
//     clock's tick) to the writer's write() returning: median and 99th percentile
//   - a key press to the first picture written with it, in frame periods (worst)
//   - the CPU it took, and the machine's load average beside it
//
//   lumiflic_pace_soak [--camera demo|v4l2|mjpeg] [--size 1280x720] [--fps 30]
//                      [--seconds 60] [--cpus 0,1] [--loopback /dev/videoN]
//                      [--no-record] [--threads N]

#include <linux/videodev2.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "capture/camera_connection.h"
#include "capture/demo_driver.h"
#include "capture/v4l2/fake_v4l2.h"
#include "capture/v4l2/test_jpeg.h"
#include "capture/v4l2/v4l2_driver.h"
#include "effects/effects.h"
#include "effects/keys.h"
#include "output/loopback/loopback_writer.h"
#include "pipeline/frame_cycle.h"
#include "recording/clip_recorder.h"
#include "scene.h"

namespace lumiflic::bench {
namespace {

using Clock = std::chrono::steady_clock;

int64_t NowNs() {
  return MonotonicNowNs();
}

// A loopback device that takes every frame and keeps none: the writer's own work
// without a kernel module (a real device is named with --loopback).
class NullLoopback final : public LoopbackSyscalls {
 public:
  std::vector<std::string> VideoNodes() override { return {kPath}; }
  int Open(const char*, int) override { return 100; }
  int Close(int) override { return 0; }
  int Ioctl(int, unsigned long request, void* arg) override {
    switch (request) {
      case VIDIOC_QUERYCAP: {
        auto* cap = static_cast<v4l2_capability*>(arg);
        *cap = {};
        std::strcpy(reinterpret_cast<char*>(cap->driver), "v4l2 loopback");
        std::strcpy(reinterpret_cast<char*>(cap->card), "Bench Camera");
        cap->device_caps = V4L2_CAP_VIDEO_OUTPUT | V4L2_CAP_STREAMING;
        cap->capabilities = cap->device_caps | V4L2_CAP_DEVICE_CAPS;
        return 0;
      }
      case VIDIOC_S_FMT: {
        auto* f = static_cast<v4l2_format*>(arg);
        f->fmt.pix.bytesperline = f->fmt.pix.width * 2;
        f->fmt.pix.sizeimage = f->fmt.pix.bytesperline * f->fmt.pix.height;
        return 0;
      }
      default:
        return 0;
    }
  }
  ssize_t Write(int, const void*, size_t size) override { return static_cast<ssize_t>(size); }
  int64_t NowNs() override { return KernelLoopbackSyscalls().NowNs(); }
  void WaitUntil(int64_t deadlineNs, std::unique_lock<std::mutex>& lock,
                 std::condition_variable& wake) override {
    KernelLoopbackSyscalls().WaitUntil(deadlineNs, lock, wake);
  }
  static constexpr const char* kPath = "/dev/null-loopback";
};

// The window's event loop: the camera's wakes, one tick each, at most one waiting.
class MainLoop final : public TickTimer {
 public:
  void Start(uint32_t) override {}  // the bench runs at the camera's pace only
  void Stop() override {}
  void TickSoon() override {
    std::lock_guard lock(mutex_);
    ++wakes_;
    mostWaiting_ = std::max(mostWaiting_, wakes_ - taken_);
    changed_.notify_all();
  }
  // Waits for a wake until `deadline`; true when one was taken.
  bool TakeWake(Clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_until(lock, deadline, [&] { return wakes_ > taken_; })) return false;
    ++taken_;
    return true;
  }
  int MostWaiting() {
    std::lock_guard lock(mutex_);
    return mostWaiting_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int wakes_ = 0;
  int taken_ = 0;
  int mostWaiting_ = 0;
};

struct Calls final : FrameCycleCalls {
  void GrabFrame() override { newFrame = connection->GrabFrame(); }
  void NotifyBaseRegistered() override {}
  void RepaintNow() override {}
  CameraConnection* connection = nullptr;
  bool newFrame = false;
};

struct Prompter final : CameraPrompter {
  bool ChooseFormat(CaptureDriver&) override { return true; }
  void TellUnsupportedFormat() override {}
  void PromptBaseShot() override {}
};

double Percentile(std::vector<int64_t> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())));
  return static_cast<double>(v[i]) / 1e6;
}

// The process's CPU time so far, every thread's, user and system.
double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

int Usage() {
  std::fprintf(stderr,
               "usage: lumiflic_pace_soak [--camera demo|v4l2|mjpeg] [--size WxH] [--fps N] "
               "[--seconds S] [--cpus 0,1] [--loopback /dev/videoN] [--no-record] [--threads N]\n");
  return 2;
}

int Main(int argc, char** argv) {
  std::string camera = "demo", cpus, loopbackPath;
  int width = 1280, height = 720, fps = 30, seconds = 60;
  bool record = true;
  ClipSettings settings;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
    if (a == "--camera" && v) {
      camera = argv[++i];
    } else if (a == "--size" && v && std::sscanf(v, "%dx%d", &width, &height) == 2) {
      ++i;
    } else if (a == "--fps" && v) {
      fps = std::atoi(argv[++i]);
    } else if (a == "--seconds" && v) {
      seconds = std::atoi(argv[++i]);
    } else if (a == "--cpus" && v) {
      cpus = argv[++i];
    } else if (a == "--loopback" && v) {
      loopbackPath = argv[++i];
    } else if (a == "--threads" && v) {
      settings.threads = std::atoi(argv[++i]);
    } else if (a == "--no-record") {
      record = false;
    } else {
      return Usage();
    }
  }
  if (fps <= 0 || seconds <= 0 || width <= 0 || height <= 0) return Usage();
  if (!cpus.empty()) {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::stringstream list(cpus);
    for (std::string cpu; std::getline(list, cpu, ',');) CPU_SET(std::atoi(cpu.c_str()), &set);
    // Threads started from here on inherit it.
    if (sched_setaffinity(0, sizeof set, &set) != 0) std::perror("sched_setaffinity");
  }

  // The camera.
  const auto w = static_cast<uint32_t>(width), h = static_cast<uint32_t>(height);
  std::unique_ptr<DriverSource> source;
  testing::FakeV4l2 fake;
  std::atomic<bool> feeding = true;
  std::thread feeder;
  if (camera == "demo") {
    source = std::make_unique<DemoDriverSource>(
        DriverFormat{kFourccYuyv, w, h, false, "YUYV 4:2:2", 1, static_cast<uint32_t>(fps)});
  } else if (camera == "v4l2" || camera == "mjpeg") {
    const bool mjpeg = camera == "mjpeg";
    testing::FakeFormat format;
    format.fourcc = mjpeg ? V4L2_PIX_FMT_MJPEG : V4L2_PIX_FMT_YUYV;
    format.sizes = {{w, h}};
    format.intervals[{w, h}] = {{1, static_cast<uint32_t>(fps)}};
    testing::FakeDevice device;
    device.formats = {format};
    device.busInfo = "bench";
    fake.AddDevice("/dev/video0", device);
    fake.pollWaits = true;
    if (mjpeg) {
      for (unsigned seed = 1; seed <= 4; ++seed) {
        std::vector<uint8_t> bgr = MakeSceneBgr(width, height, seed);
        fake.jpegs.push_back(testing::EncodeJpeg(bgr.data(), width, height, 85));
      }
    } else {
      // A moving band, so that the effects see change; rows top-down.
      fake.fill = [](uint8_t* data, const v4l2_pix_format& pix, uint32_t sequence) {
        const uint32_t band = (sequence * 8) % pix.height;
        for (uint32_t y = 0; y < pix.height; ++y) {
          std::memset(data + size_t{y} * pix.bytesperline, y / 8 == band / 8 ? 235 : 64,
                      pix.bytesperline);
        }
      };
    }
    source = std::make_unique<V4l2DriverSource>(std::vector<std::string>{"/dev/video0"}, fake);
  } else {
    return Usage();
  }

  Prompter prompter;
  MainLoop loop;
  FrameStore store;
  EffectState effects;
  Calls calls;
  CameraConnection connection(store, effects, calls, loop);
  calls.connection = &connection;
  if (connection.OpenFirstCamera(*source, prompter) != OpenOutcome::kRunning) {
    std::fprintf(stderr, "the camera did not open\n");
    return 1;
  }
  if (camera != "demo") {
    const int64_t period = 1'000'000'000 / fps;
    feeder = std::thread([&fake, &feeding, period] {
      int64_t next = NowNs();
      while (feeding) {
        next += period;
        const timespec at{static_cast<time_t>(next / 1'000'000'000),
                          static_cast<long>(next % 1'000'000'000)};
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr);
        fake.Produce();
      }
    });
  }

  // The outputs.
  NullLoopback nullLoopback;
  LoopbackSyscalls& loopbackCalls = loopbackPath.empty()
                                        ? static_cast<LoopbackSyscalls&>(nullLoopback)
                                        : KernelLoopbackSyscalls();
  LoopbackWriter writer(loopbackCalls);
  std::mutex measured;
  std::vector<int64_t> latencies;
  latencies.reserve(static_cast<size_t>(seconds) * static_cast<size_t>(fps) * 2);
  int64_t keyCaptureNs = -1, keyPressNs = 0, worstKeyNs = 0;
  int keysShown = 0;
  writer.onPictureWritten = [&](int64_t captured, int64_t written) {
    std::lock_guard lock(measured);
    latencies.push_back(written - captured);
    if (captured == keyCaptureNs) {
      worstKeyNs = std::max(worstKeyNs, written - keyPressNs);
      ++keysShown;
      keyCaptureNs = -1;
    }
  };
  const std::string path = loopbackPath.empty() ? NullLoopback::kPath : loopbackPath;
  const uint32_t cameraFps = connection.CameraFps() != 0 ? connection.CameraFps() : 30;
  if (!writer.Start(path, static_cast<uint16_t>(width), static_cast<uint16_t>(height),
                    static_cast<int>(cameraFps))) {
    std::fprintf(stderr, "the virtual camera did not start: %s\n",
                 DescribeLoopbackFault(*writer.Fault()).c_str());
    return 1;
  }
  ClipRecorder recorder;
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("lumiflic-pace-soak-" + std::to_string(getpid()));
  if (record) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    if (RecordingError e = recorder.Start(folder, local, width, height, settings)) {
      std::fprintf(stderr, "the recording did not start\n");
      return 1;
    }
  }

  // The run: every wake a tick, a key press every few seconds.
  connection.SetOutputsOn(true);
  const auto start = Clock::now();
  const double cpuAtStart = CpuSeconds();
  const auto end = start + std::chrono::seconds(seconds);
  const auto keyEvery = std::chrono::milliseconds(seconds * 1000 / (kEffectModeCount + 1));
  auto nextKey = start + keyEvery;
  int ticks = 0, clipPictures = 0;
  int64_t lastCapture = 0;
  double tickMsMax = 0, tickMsSum = 0;
  bool keyPending = false;
  while (Clock::now() < end) {
    const auto deadline = std::min(end, nextKey);
    if (!loop.TakeWake(deadline)) {
      if (Clock::now() >= nextKey) {
        // Pressed now; the loop takes it before the next tick, as the window does.
        HandleKeyDown(effects, EffectKey::kDown);
        HandleKeyUp(effects, EffectKey::kDown);
        std::lock_guard lock(measured);
        keyPressNs = NowNs();
        keyPending = true;
        nextKey += keyEvery;
      }
      continue;
    }
    const int64_t t0 = NowNs();
    RunFrameTick(store, effects, calls, kEffectTable);
    ++ticks;
    const int64_t captured = connection.LastCaptureNs();
    if (calls.newFrame && captured != lastCapture) {
      lastCapture = captured;
      if (keyPending) {
        std::lock_guard lock(measured);
        keyCaptureNs = captured;
        keyPending = false;
      }
      writer.Submit(store.output.data(), static_cast<uint16_t>(width),
                    static_cast<uint16_t>(height), captured);
      if (record) {
        const auto at = Clock::time_point(std::chrono::nanoseconds(captured));
        if (recorder.Submit(store, at) == SubmitResult::kQueued) ++clipPictures;
      }
    }
    const double ms = static_cast<double>(NowNs() - t0) / 1e6;
    tickMsSum += ms;
    tickMsMax = std::max(tickMsMax, ms);
  }
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  const double cpu = CpuSeconds() - cpuAtStart;
  feeding = false;
  if (feeder.joinable()) feeder.join();
  connection.SetOutputsOn(false);
  const uint64_t cameraDropped = connection.driver()->DroppedFrames();
  const uint64_t written = writer.FramesWritten();
  const uint64_t repeated = writer.FramesRepeated();
  writer.Stop();
  ClipSummary clip;
  if (record) clip = recorder.Stop();
  connection.Close();
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);

  std::lock_guard lock(measured);
  const double period = 1000.0 / cameraFps;
  std::printf("camera %s %dx%d at %u fps, %.1f s%s\n", camera.c_str(), width, height, cameraFps,
              elapsed, cpus.empty() ? "" : (", cpus " + cpus).c_str());
  double load[1] = {0};
  getloadavg(load, 1);
  std::printf("CPU %.0f%% of one core (every thread), machine's load average %.1f\n",
              100 * cpu / elapsed, load[0]);
  std::printf("ticks %d (%.2f a second), tick's own time mean %.2f ms, worst %.2f ms\n", ticks,
              ticks / elapsed, tickMsSum / std::max(1, ticks), tickMsMax);
  std::printf("most ticks waiting at once %d; camera frames skipped %llu\n", loop.MostWaiting(),
              static_cast<unsigned long long>(cameraDropped));
  std::printf("virtual camera: %zu distinct pictures (%.2f a second), %llu repeats\n",
              latencies.size(), static_cast<double>(latencies.size()) / elapsed,
              static_cast<unsigned long long>(repeated));
  (void)written;
  if (record) {
    std::printf("clip: %lld pictures (%.2f a second over %.1f s), %lld dropped by the encoder\n",
                static_cast<long long>(clip.frames),
                clip.durationMs > 0 ? 1000.0 * static_cast<double>(clip.frames - 1) /
                                          static_cast<double>(clip.durationMs)
                                    : 0.0,
                static_cast<double>(clip.durationMs) / 1000, static_cast<long long>(clip.dropped));
    std::printf("encoder's time a picture (write included): mean %.2f ms, worst %.2f ms\n",
                clip.encodeMsMean, clip.encodeMsMax);
    (void)clipPictures;
  }
  const double median = Percentile(latencies, 0.5), p99 = Percentile(latencies, 0.99);
  std::printf(
      "latency capture -> write(): median %.2f ms (%.2f periods), p99 %.2f ms (%.2f "
      "periods)\n",
      median, median / period, p99, p99 / period);
  std::printf("key presses shown %d, worst %.2f ms (%.2f periods)\n", keysShown,
              static_cast<double>(worstKeyNs) / 1e6,
              static_cast<double>(worstKeyNs) / 1e6 / period);
  return 0;
}

}  // namespace
}  // namespace lumiflic::bench

int main(int argc, char** argv) {
  return lumiflic::bench::Main(argc, argv);
}
