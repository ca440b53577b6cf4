// What a grab costs on an MJPEG camera: one decode of the newest frame with
// libjpeg-turbo, beside a grab through the V4L2 driver on an in-process camera
// with several frames finished since the last grab (all but the newest are given
// back undecoded). The summary holds a grab to 1.5 decodes.

#include <benchmark/benchmark.h>
#include <linux/videodev2.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench_report.h"
#include "capture/v4l2/fake_v4l2.h"
#include "capture/v4l2/v4l2_driver.h"
#include "scene.h"

namespace lumiflic::bench {
namespace {

struct Size {
  int width, height;
};
constexpr Size kSizes[] = {{1280, 720}, {1920, 1080}};
constexpr double kGrabLimit = 1.5;  // decodes a grab may cost

std::string SizeLabel(const Size& s) {
  return std::to_string(s.width) + "x" + std::to_string(s.height);
}

// A camera's frame: the scene as a 4:2:2 JPEG at a webcam's quality.
std::vector<uint8_t> SceneJpeg(const Size& s, unsigned seed) {
  const std::vector<uint8_t> bgr = MakeSceneBgr(s.width, s.height, seed);
  tjhandle tj = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  tjCompress2(tj, bgr.data(), s.width, s.width * 3, s.height, TJPF_BGR, &out, &size, TJSAMP_422, 85,
              TJFLAG_BOTTOMUP);
  std::vector<uint8_t> jpeg(out, out + size);
  tjFree(out);
  tjDestroy(tj);
  return jpeg;
}

void Decode(benchmark::State& st, Size s) {
  const std::vector<uint8_t> jpeg = SceneJpeg(s, 1);
  std::vector<uint8_t> bgr(size_t(s.width) * s.height * 3);
  tjhandle tj = tjInitDecompress();
  for (auto _ : st) {
    tjDecompress2(tj, jpeg.data(), jpeg.size(), bgr.data(), s.width, s.width * 3, s.height,
                  TJPF_BGR, TJFLAG_BOTTOMUP);
    benchmark::ClobberMemory();
  }
  tjDestroy(tj);
  st.counters["jpeg_bytes"] = static_cast<double>(jpeg.size());
}

struct Sink final : FrameReceiver {
  void OnFrame(const FrameView& h) override { benchmark::DoNotOptimize(h.data[0]); }
};

void Grab(benchmark::State& st, Size s) {
  testing::FakeV4l2 fake;
  testing::FakeDevice d;
  testing::FakeFormat f;
  f.fourcc = V4L2_PIX_FMT_MJPEG;
  f.sizes = {{s.width, s.height}};
  d.formats = {f};
  fake.AddDevice("/dev/video0", d);
  for (unsigned seed = 1; seed <= 4; ++seed) fake.jpegs.push_back(SceneJpeg(s, seed));
  V4l2Driver driver("/dev/video0", fake);
  if (!driver.Connect()) {
    st.SkipWithError("the camera did not connect");
    return;
  }
  Sink sink;
  int delivered = 0;
  // Every buffer but one finished between two grabs: a 30 fps camera at a 100 ms tick.
  const uint32_t finished = V4l2Driver::kBufferCount - 1;
  for (auto _ : st) {
    st.PauseTiming();
    for (uint32_t i = 0; i < finished; ++i) fake.Produce();
    st.ResumeTiming();
    delivered += driver.GrabFrame(sink) ? 1 : 0;
  }
  if (delivered != st.iterations()) st.SkipWithError("a grab delivered nothing");
  st.counters["frames_drained"] = finished;
}

class SummaryReporter : public SummaryReporterBase {
 public:
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\nSummary: fastest run, single thread; a grab drains %u finished frames.\n",
                V4l2Driver::kBufferCount - 1);
    for (const Size& s : kSizes) {
      const std::string label = SizeLabel(s);
      auto decode = times_.find(label + "/MJPEG decode");
      auto grab = times_.find(label + "/MJPEG grab");
      if (decode == times_.end() || grab == times_.end()) continue;
      const double ratio = grab->second / decode->second;
      std::printf("  %-9s decode %8.1f us  grab %8.1f us  grab/decode %.2f (target <= %.1f) %s\n",
                  label.c_str(), decode->second, grab->second, ratio, kGrabLimit,
                  ratio <= kGrabLimit ? "held" : "MISSED");
    }
  }

 private:
  void Take(const Run& run, double us) override {
    std::string name = run.benchmark_name();
    name = name.substr(0, name.find("/min_time"));
    name = name.substr(0, name.find("/repeats"));
    auto [it, inserted] = times_.emplace(name, us);
    if (!inserted) it->second = std::min(it->second, us);
  }

  std::map<std::string, double> times_;
};

void RegisterAll() {
  for (const Size& s : kSizes) {
    const std::string label = SizeLabel(s);
    benchmark::RegisterBenchmark((label + "/MJPEG decode").c_str(), [s](benchmark::State& st) {
      Decode(st, s);
    })->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((label + "/MJPEG grab").c_str(), [s](benchmark::State& st) {
      Grab(st, s);
    })->Unit(benchmark::kMicrosecond);
  }
}

}  // namespace
}  // namespace lumiflic::bench

int main(int argc, char** argv) {
  using namespace lumiflic::bench;
  SummaryReporter reporter;
  return RunBenchmarks(argc, argv, RegisterAll, reporter);
}
