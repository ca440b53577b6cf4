// The virtual camera outputs in real time: a 1280x720 picture that changes every
// tick handed to the PipeWire node or to a loopback writer whose device takes each
// frame and drops it (the kernel's copy left out), and the process's CPU beside.
//   lumiflic_virtual_camera_soak --output pipewire|loopback [--size WxH] [--fps N]
//                                [--seconds N]
// Readers of the node and the daemon are other processes: bench/virtual-camera-cost
// measures them too.
#include <linux/videodev2.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "output/loopback/loopback_writer.h"
#include "output/pipewire/pipewire_camera.h"

namespace {

using Clock = std::chrono::steady_clock;

// A loopback device that takes every frame and keeps none.
class DroppingDevice final : public lumiflic::LoopbackSyscalls {
 public:
  std::vector<std::string> VideoNodes() override { return {"/dev/video9"}; }
  int Open(const char*, int) override { return 9; }
  int Close(int) override { return 0; }
  int Ioctl(int, unsigned long request, void* arg) override {
    if (request == VIDIOC_QUERYCAP) {
      auto* cap = static_cast<v4l2_capability*>(arg);
      std::strcpy(reinterpret_cast<char*>(cap->driver), "v4l2 loopback");
      cap->capabilities = cap->device_caps = V4L2_CAP_VIDEO_OUTPUT;
    }
    return 0;
  }
  ssize_t Write(int, const void*, size_t size) override { return static_cast<ssize_t>(size); }
  int64_t NowNs() override {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
  }
  void WaitUntil(int64_t deadlineNs, std::unique_lock<std::mutex>& lock,
                 std::condition_variable& wake) override {
    wake.wait_until(lock, Clock::time_point(std::chrono::nanoseconds(deadlineNs)));
  }
};

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  std::string output;
  int width = 1280, height = 720, fps = 30;
  double seconds = 10;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i], v = argv[i + 1];
    if (a == "--output") output = v;
    if (a == "--size") std::sscanf(v.c_str(), "%dx%d", &width, &height);
    if (a == "--fps") fps = std::stoi(v);
    if (a == "--seconds") seconds = std::stod(v);
  }
  if (output != "pipewire" && output != "loopback") {
    std::fprintf(stderr,
                 "usage: %s --output pipewire|loopback [--size WxH] [--fps N] "
                 "[--seconds N]\n",
                 argv[0]);
    return 2;
  }
  const auto w = static_cast<uint16_t>(width), h = static_cast<uint16_t>(height);
  std::vector<uint8_t> picture(size_t{w} * h * 3);
  DroppingDevice device;
  lumiflic::LoopbackWriter loopback(device);
  lumiflic::PipeWireCamera pipewire;
  const bool started =
      output == "pipewire" ? pipewire.Start(w, h, fps) : loopback.Start("/dev/video9", w, h, fps);
  if (!started) {
    std::fprintf(stderr, "the %s output did not start\n", output.c_str());
    return 1;
  }
  const auto period = std::chrono::nanoseconds(1'000'000'000 / fps);
  auto next = Clock::now();
  const auto end =
      next + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  const double cpu0 = CpuSeconds();
  const auto start = Clock::now();
  uint8_t shade = 0;
  while (Clock::now() < end) {
    // A new picture a tick, as a live camera gives.
    std::memset(picture.data(), ++shade, picture.size() / 2);
    if (output == "pipewire") {
      pipewire.Submit(picture.data(), w, h);
    } else {
      loopback.Submit(picture.data(), w, h);
    }
    next += period;
    std::this_thread::sleep_until(next);
  }
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  const double cpu = CpuSeconds() - cpu0;
  const uint64_t frames = output == "pipewire" ? pipewire.FramesSent() : loopback.FramesWritten();
  std::printf("%s %dx%d at %d fps: %.1f %% of one core (%.2f ms a frame), %.1f frames/s out\n",
              output.c_str(), width, height, fps, 100 * cpu / wall, 1000 * cpu / (wall * fps),
              double(frames) / wall);
  return 0;
}
