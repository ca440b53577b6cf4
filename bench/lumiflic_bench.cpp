// The pipeline and every effect, single-threaded, at three frame sizes, beside the
// bandwidth floor (memcpy of one BGR frame) and the library calls people would use
// for the same job. After Google Benchmark's own output a summary prints each figure
// as a ratio to memcpy and to its library counterpart from the same run, with the
// targets the fast paths are held to.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench_report.h"
#include "effects/effects.h"
#include "pipeline/bgr_to_yuyv.h"
#include "pipeline/frame_cycle.h"
#include "pipeline/offered_frames.h"
#include "pipeline/yuy2.h"
#include "recording/clip_encoder.h"
#include "recording/photo.h"
#include "scene.h"
#include "ui/app/picture_paint.h"

#if LUMIFLIC_BENCH_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

#if LUMIFLIC_BENCH_SWSCALE
extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}
#endif

namespace lumiflic::bench {
namespace {

struct Size {
  int width, height;
};
constexpr Size kSizes[] = {{640, 480}, {1280, 720}, {1920, 1080}};

std::string SizeLabel(const Size& s) {
  return std::to_string(s.width) + "x" + std::to_string(s.height);
}

// Everything one frame size needs, built once and shared by all its benchmarks.
struct Frame {
  explicit Frame(Size s)
      : size(s),
        bytes(static_cast<size_t>(s.width) * s.height * 3),
        scene(MakeSceneBgr(s.width, s.height, 1)),
        background(MakeSceneBgr(s.width, s.height, 7)),
        yuy2(MakeSceneYuy2(s.width, s.height, 1)),
        dst(bytes) {
    ConfigureFrameStore(store, MakeBgr24Format(s.width, s.height));
    ConfigureFrameStore(yuy2Store, MakeYuy2Format(s.width, s.height));
    // As a camera's frames come: whole, so none is kept for completing the next.
    yuy2Store.framesWhole = true;
  }

  // A mid-run store: the frame has just arrived, the base and the history hold
  // earlier pictures and the counter has saturated.
  void LoadStore() {
    std::memcpy(store.current.data(), scene.data(), bytes);
    std::memcpy(store.output.data(), scene.data(), bytes);
    std::memcpy(store.base.data(), background.data(), bytes);
    for (auto& h : store.history) std::memcpy(h.data(), background.data(), bytes);
    store.frameCounter = kFrameCounterMax;
  }

  Size size;
  size_t bytes;
  std::vector<uint8_t> scene, background, yuy2, dst;
  FrameStore store, yuy2Store;
};

Frame& GetFrame(int index) {
  static std::unique_ptr<Frame> frames[std::size(kSizes)];
  if (!frames[index]) frames[index] = std::make_unique<Frame>(kSizes[index]);
  return *frames[index];
}

using BenchFn = void (*)(benchmark::State&, Frame&);

// --- Bandwidth floor and YUY2 conversion -------------------------------------------

void Memcpy(benchmark::State& st, Frame& f) {
  for (auto _ : st) {
    std::memcpy(f.dst.data(), f.scene.data(), f.bytes);
    benchmark::ClobberMemory();
  }
}

template <void (*Convert)(const uint8_t*, uint8_t*, uint16_t, uint16_t)>
void Yuy2(benchmark::State& st, Frame& f) {
  const auto w = static_cast<uint16_t>(f.size.width), h = static_cast<uint16_t>(f.size.height);
  for (auto _ : st) {
    Convert(f.yuy2.data(), f.dst.data(), w, h);
    benchmark::ClobberMemory();
  }
}

// The painted picture into the virtual camera's format.
template <void (*Convert)(const uint8_t*, uint8_t*, uint16_t, uint16_t)>
void BgrToYuyv(benchmark::State& st, Frame& f) {
  const auto w = static_cast<uint16_t>(f.size.width), h = static_cast<uint16_t>(f.size.height);
  for (auto _ : st) {
    Convert(f.scene.data(), f.dst.data(), w, h);
    benchmark::ClobberMemory();
  }
}

// --- Effects on the store -----------------------------------------------------------

template <EffectMode kMode>
void Effect(benchmark::State& st, Frame& f) {
  f.LoadStore();
  EffectState state;
  const EffectApply apply = kEffectTable[static_cast<size_t>(kMode)].apply;
  for (auto _ : st) {
    if (apply != nullptr) apply(f.store, state);
    benchmark::ClobberMemory();
  }
}

void ColourSwitchRedHeld(benchmark::State& st, Frame& f) {
  f.LoadStore();
  EffectState state;
  state.redKeyDown = 1;
  for (auto _ : st) {
    ApplyColourSwitch(f.store, state);
    benchmark::ClobberMemory();
  }
}

void SlideBoth(benchmark::State& st, Frame& f) {
  f.LoadStore();
  EffectState state;
  state.slideDirection = 2;
  for (auto _ : st) {
    ApplySlide(f.store, state);
    benchmark::ClobberMemory();
  }
}

void GrayRegionBench(benchmark::State& st, Frame& f) {
  f.LoadStore();
  for (auto _ : st) {
    GrayRegion(f.store, f.store.current, f.store.output);
    benchmark::ClobberMemory();
  }
}

// The relief passes smooth `current` in place; without a fresh frame each round the
// picture would flatten and every branch would become predictable.
void RestoreFrame(benchmark::State& st, Frame& f) {
  st.PauseTiming();
  std::memcpy(f.store.current.data(), f.scene.data(), f.bytes);
  std::memcpy(f.store.output.data(), f.scene.data(), f.bytes);
  st.ResumeTiming();
}

void SmoothRegionBench(benchmark::State& st, Frame& f) {
  f.LoadStore();
  for (auto _ : st) {
    RestoreFrame(st, f);
    SmoothRegion(f.store);
    benchmark::ClobberMemory();
  }
}

void WoodcutBench(benchmark::State& st, Frame& f) {
  f.LoadStore();
  for (auto _ : st) {
    RestoreFrame(st, f);
    ApplyWoodcut(f.store, 3);
    benchmark::ClobberMemory();
  }
}

void EngravingBench(benchmark::State& st, Frame& f) {
  f.LoadStore();
  for (auto _ : st) {
    RestoreFrame(st, f);
    ApplyEngraving(f.store, 1);
    benchmark::ClobberMemory();
  }
}

// --- Whole ticks ----------------------------------------------------------------------

void RunTicks(benchmark::State& st, FrameStore& store, EffectState& state,
              const std::vector<uint8_t>& frame) {
  OfferedFrames calls(store);
  calls.OfferEveryGrab(frame);
  // Past the warm-up, so the base is registered and the afterimage blends.
  for (int i = 0; i < kFrameCounterMax + 1; ++i) RunFrameTick(store, state, calls, kEffectTable);
  for (auto _ : st) {
    RunFrameTick(store, state, calls, kEffectTable);
    benchmark::ClobberMemory();
  }
}

template <EffectMode kMode>
void Tick(benchmark::State& st, Frame& f) {
  EffectState state;
  state.mode = kMode;
  RunTicks(st, f.store, state, f.scene);
}

void TickYuy2Plain(benchmark::State& st, Frame& f) {
  EffectState state;
  RunTicks(st, f.yuy2Store, state, f.yuy2);
}

// --- Photos and clips ------------------------------------------------------------------

// One picture through the clip encoder as a recording runs it: VP8 real-time,
// colour conversion included, into a file. The scene and the background
// take turns, so every frame differs from the one before, noise included.
void RecordVp8(benchmark::State& st, Frame& f, int threads) {
  char path[] = "/tmp/lumiflic-bench-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) {
    st.SkipWithError("no temporary file");
    return;
  }
  unlink(path);
  ClipEncoder encoder;
  ClipSettings settings;
  settings.threads = threads;
  if (RecordingError e = encoder.Prepare(f.size.width, f.size.height, settings);
      e || (e = encoder.Begin(fd, path))) {
    st.SkipWithError(DescribeRecordingError(e).c_str());
    return;
  }
  int64_t pts = 0;
  for (auto _ : st) {
    encoder.Encode(((pts / 66) & 1) != 0 ? f.background.data() : f.scene.data(), pts);
    pts += 66;
  }
  encoder.Finish();
}

void RecordVp8OneThread(benchmark::State& st, Frame& f) {
  RecordVp8(st, f, 1);
}
void RecordVp8TwoThreads(benchmark::State& st, Frame& f) {
  RecordVp8(st, f, 2);
}

void PhotoJpeg(benchmark::State& st, Frame& f) {
  JpegEncoder encoder;
  for (auto _ : st) {
    encoder.Encode(f.scene.data(), f.size.width, f.size.height);
    benchmark::DoNotOptimize(encoder.data());
  }
}

// --- Painting -----------------------------------------------------------------------------

// The view's paint: output stretched into the cached image's pixels (B,G,R,0 rows,
// as cairo keeps them), at the window's real geometry: the frame fitted to the
// camera's picture, a client area as wide as the picture, which the stretch makes
// two pixels wider.
void PaintStretch(benchmark::State& st, Frame& f) {
  f.LoadStore();
  const PictureRect rect = PictureGeometry(f.size.width, static_cast<uint32_t>(f.size.width),
                                           static_cast<uint32_t>(f.size.height));
  const auto w = static_cast<uint32_t>(rect.width), h = static_cast<uint32_t>(rect.height);
  const size_t stride = size_t{w} * 4;
  std::vector<uint8_t> pixels(stride * h);
  std::vector<uint32_t> columns(w);
  for (auto _ : st) {
    StretchNearest(f.store.output.data(), f.store.width, f.store.height, pixels.data(), stride, w,
                   h, columns.data());
    benchmark::ClobberMemory();
  }
}

// --- Library counterparts -------------------------------------------------------------

#if LUMIFLIC_BENCH_OPENCV
cv::Mat BgrMat(Frame& f, std::vector<uint8_t>& bytes) {
  return cv::Mat(f.size.height, f.size.width, CV_8UC3, bytes.data());
}

void CvYuy2(benchmark::State& st, Frame& f) {
  cv::Mat src(f.size.height, f.size.width, CV_8UC2, f.yuy2.data());
  cv::Mat dst = BgrMat(f, f.dst);
  for (auto _ : st) {
    cv::cvtColor(src, dst, cv::COLOR_YUV2BGR_YUY2);
    benchmark::ClobberMemory();
  }
}

void CvGray(benchmark::State& st, Frame& f) {
  cv::Mat src = BgrMat(f, f.scene), gray(f.size.height, f.size.width, CV_8UC1);
  for (auto _ : st) {
    cv::cvtColor(src, gray, cv::COLOR_BGR2GRAY);
    benchmark::ClobberMemory();
  }
}

void CvBlur(benchmark::State& st, Frame& f) {
  cv::Mat src = BgrMat(f, f.scene), dst = BgrMat(f, f.dst);
  for (auto _ : st) {
    cv::blur(src, dst, cv::Size(3, 3));
    benchmark::ClobberMemory();
  }
}

void CvFilter2D(benchmark::State& st, Frame& f) {
  cv::Mat src = BgrMat(f, f.scene), gray, dst(f.size.height, f.size.width, CV_8UC1);
  cv::cvtColor(src, gray, cv::COLOR_BGR2GRAY);
  const float taps[9] = {1, 1, 1, 1, -8, 1, 1, 1, 1};
  const cv::Mat kernel(3, 3, CV_32F, const_cast<float*>(taps));
  for (auto _ : st) {
    cv::filter2D(gray, dst, -1, kernel);
    benchmark::ClobberMemory();
  }
}

void CvNot(benchmark::State& st, Frame& f) {
  cv::Mat src = BgrMat(f, f.scene), dst = BgrMat(f, f.dst);
  for (auto _ : st) {
    cv::bitwise_not(src, dst);
    benchmark::ClobberMemory();
  }
}
#endif

#if LUMIFLIC_BENCH_SWSCALE
void SwsYuy2(benchmark::State& st, Frame& f) {
  const int w = f.size.width, h = f.size.height;
  SwsContext* ctx = sws_getContext(w, h, AV_PIX_FMT_YUYV422, w, h, AV_PIX_FMT_BGR24, SWS_POINT,
                                   nullptr, nullptr, nullptr);
  if (ctx == nullptr) {
    st.SkipWithError("sws_getContext failed");
    return;
  }
  const uint8_t* src[4] = {f.yuy2.data(), nullptr, nullptr, nullptr};
  const int srcStride[4] = {2 * w, 0, 0, 0};
  uint8_t* dst[4] = {f.dst.data(), nullptr, nullptr, nullptr};
  const int dstStride[4] = {3 * w, 0, 0, 0};
  for (auto _ : st) {
    sws_scale(ctx, src, srcStride, 0, h, dst, dstStride);
    benchmark::ClobberMemory();
  }
  sws_freeContext(ctx);
}

// The same job as ConvertBgrToYuyv: the bottom-up picture is read from its last row
// with a negative stride.
void SwsBgrToYuyv(benchmark::State& st, Frame& f) {
  const int w = f.size.width, h = f.size.height;
  SwsContext* ctx = sws_getContext(w, h, AV_PIX_FMT_BGR24, w, h, AV_PIX_FMT_YUYV422, SWS_POINT,
                                   nullptr, nullptr, nullptr);
  if (ctx == nullptr) {
    st.SkipWithError("sws_getContext failed");
    return;
  }
  const uint8_t* src[4] = {f.scene.data() + static_cast<size_t>(h - 1) * 3 * w, nullptr, nullptr,
                           nullptr};
  const int srcStride[4] = {-3 * w, 0, 0, 0};
  uint8_t* dst[4] = {f.dst.data(), nullptr, nullptr, nullptr};
  const int dstStride[4] = {2 * w, 0, 0, 0};
  for (auto _ : st) {
    sws_scale(ctx, src, srcStride, 0, h, dst, dstStride);
    benchmark::ClobberMemory();
  }
  sws_freeContext(ctx);
}
#endif

// --- What is measured, and against what -----------------------------------------------

// Counterpart keys name another row of the same size; "cv relief" is the sum of the
// three OpenCV passes a relief effect corresponds to.
constexpr const char* kCvYuy2 = "cv::cvtColor YUY2->BGR";
constexpr const char* kCvGray = "cv::cvtColor BGR2GRAY";
constexpr const char* kCvBlur = "cv::blur 3x3";
constexpr const char* kCvFilter = "cv::filter2D 3x3";
constexpr const char* kCvNot = "cv::bitwise_not";
constexpr const char* kCvRelief = "cv blur+gray+filter2D";
constexpr const char* kMemcpy = "memcpy";
constexpr const char* kSwsBgrToYuyv = "sws_scale BGR24->YUYV422";

struct BenchItem {
  const char* name;
  BenchFn fn;
  const char* counterpart;  // nullptr: only the memcpy ratio
  double limit;             // target as a ratio to the counterpart (or memcpy); 0: none
  bool limitOnMemcpy;
  double memcpyLimit = 0;  // a second target, as a ratio to memcpy; 0: none
};

const std::vector<BenchItem>& Items() {
  static const std::vector<BenchItem> items = {
    {kMemcpy, Memcpy, nullptr, 0, false},
    {"ConvertYuy2ToBgr", Yuy2<ConvertYuy2ToBgr>, kCvYuy2, 1.0, false},
    {"ConvertYuy2ToBgrTable", Yuy2<ConvertYuy2ToBgrTable>, kCvYuy2, 0, false},
    {"ConvertYuy2ToBgrReference", Yuy2<ConvertYuy2ToBgrReference>, kCvYuy2, 0, false},
#if LUMIFLIC_BENCH_OPENCV
    {kCvYuy2, CvYuy2, nullptr, 0, false},
#endif
#if LUMIFLIC_BENCH_SWSCALE
    {"sws_scale YUYV422->BGR24", SwsYuy2, kCvYuy2, 0, false},
#endif
    {"ConvertBgrToYuyv", BgrToYuyv<ConvertBgrToYuyv>, kSwsBgrToYuyv, 1.0, false, 1.5},
    {"ConvertBgrToYuyvPlain", BgrToYuyv<ConvertBgrToYuyvPlain>, kSwsBgrToYuyv, 0, false},
#if LUMIFLIC_BENCH_SWSCALE
    {kSwsBgrToYuyv, SwsBgrToYuyv, nullptr, 0, false},
#endif
    {"GrayRegion", GrayRegionBench, kCvGray, 0, false},
    {"ApplySepia", Effect<EffectMode::kSepia>, kCvGray, 1.5, false},
    {"ApplyNegative", Effect<EffectMode::kNegative>, kCvNot, 3.0, true},
    {"ApplyGreen", Effect<EffectMode::kGreen>, nullptr, 3.0, true},
    {"ApplyBlue", Effect<EffectMode::kBlue>, nullptr, 3.0, true},
    {"ApplyColourSwitch", Effect<EffectMode::kColourSwitch>, kCvGray, 1.5, false},
    {"ApplyColourSwitch (R held)", ColourSwitchRedHeld, kCvGray, 1.5, false},
    {"ApplySway", Effect<EffectMode::kSway>, nullptr, 0, false},
    {"ApplySlide", Effect<EffectMode::kSlide>, nullptr, 0, false},
    {"ApplySlide (both ways)", SlideBoth, nullptr, 0, false},
    {"ApplyInvisibleMan", Effect<EffectMode::kInvisibleMan>, nullptr, 0, false},
    {"ApplyAfterimage", Effect<EffectMode::kAfterimage>, nullptr, 0, false},
    {"SmoothRegion", SmoothRegionBench, kCvBlur, 1.0, false},
    {"ApplyWoodcut", WoodcutBench, kCvRelief, 0, false},
    {"ApplyEngraving", EngravingBench, kCvRelief, 0, false},
#if LUMIFLIC_BENCH_OPENCV
    {kCvGray, CvGray, nullptr, 0, false},
    {kCvBlur, CvBlur, nullptr, 0, false},
    {kCvFilter, CvFilter2D, nullptr, 0, false},
    {kCvNot, CvNot, nullptr, 0, false},
#endif
    {"tick Plain", Tick<EffectMode::kPlain>, nullptr, 2.5, true},
    {"tick Plain (YUY2 camera)", TickYuy2Plain, kCvYuy2, 2.5, true},
    {"paint stretch", PaintStretch, nullptr, 0, false},
    {"tick Sepia", Tick<EffectMode::kSepia>, nullptr, 0, false},
    {"tick Negative", Tick<EffectMode::kNegative>, nullptr, 3.0, true},
    {"tick Green", Tick<EffectMode::kGreen>, nullptr, 0, false},
    {"tick Blue", Tick<EffectMode::kBlue>, nullptr, 0, false},
    {"tick ColourSwitch", Tick<EffectMode::kColourSwitch>, nullptr, 0, false},
    {"tick Sway", Tick<EffectMode::kSway>, nullptr, 0, false},
    {"tick Slide", Tick<EffectMode::kSlide>, nullptr, 0, false},
    {"tick InvisibleMan", Tick<EffectMode::kInvisibleMan>, nullptr, 0, false},
    {"tick Afterimage", Tick<EffectMode::kAfterimage>, nullptr, 0, false},
    {"tick Woodcut", Tick<EffectMode::kWoodcut>, kCvRelief, 1.0, false},
    {"tick Engraving", Tick<EffectMode::kEngraving>, kCvRelief, 1.0, false},
    // Off the tick, on threads of their own; beside the plain tick for scale.
    {"record VP8 frame", RecordVp8OneThread, "tick Plain", 0, false},
    {"record VP8 frame (2 threads)", RecordVp8TwoThreads, "tick Plain", 0, false},
    {"photo JPEG q90", PhotoJpeg, "tick Plain", 0, false},
  };
  return items;
}

// --- Summary ------------------------------------------------------------------------------

// Console output as usual, plus the fastest time of every benchmark (over
// repetitions), printed as a ratio table at the end.
class SummaryReporter : public SummaryReporterBase {
 private:
  void Take(const Run& run, double us) override {
    // The name is "<size>/<item>", possibly with suffixes from the run options.
    std::string name = run.benchmark_name();
    const size_t slash = name.find('/');
    if (slash == std::string::npos) return;
    const std::string size = name.substr(0, slash);
    std::string item = name.substr(slash + 1);
    for (const BenchItem& s : Items()) {
      if (item.rfind(s.name, 0) == 0 &&
          (item.size() == std::strlen(s.name) || item[std::strlen(s.name)] == '/')) {
        item = s.name;
      }
    }
    auto [it, inserted] = times_[size].emplace(item, us);
    if (!inserted) it->second = std::min(it->second, us);
  }

 public:
  void Finalize() override {
    ConsoleReporter::Finalize();
    PrintSummary();
  }

 private:
  void PrintSummary() {
    std::printf(
        "\nSummary: time per call (fastest run), ratio to memcpy of one BGR frame\n"
        "and to the library counterpart, all measured in this run, one thread unless the row says "
        "otherwise.\n");
    int held = 0, missed = 0;
    for (const Size& size : kSizes) {
      const std::string label = SizeLabel(size);
      auto sizeIt = times_.find(label);
      if (sizeIt == times_.end()) continue;
      std::map<std::string, double>& t = sizeIt->second;
      if (t.count(kCvBlur) && t.count(kCvGray) && t.count(kCvFilter)) {
        t[kCvRelief] = t[kCvBlur] + t[kCvGray] + t[kCvFilter];
      }
      const double memcpyUs = t.count(kMemcpy) ? t[kMemcpy] : 0;
      std::printf("\n%-28s %10s %9s %9s  %-24s %s\n", label.c_str(), "us", "x memcpy", "x lib",
                  "library counterpart", "target");
      auto printRow = [&](const std::string& name, const BenchItem* item) {
        const double us = t[name];
        std::printf("%-28s %10.1f", name.c_str(), us);
        if (memcpyUs > 0) {
          std::printf(" %9.2f", us / memcpyUs);
        } else {
          std::printf(" %9s", "-");
        }
        const char* cp = item != nullptr ? item->counterpart : nullptr;
        double cpRatio = 0;
        if (cp != nullptr && t.count(cp) && t[cp] > 0) {
          cpRatio = us / t[cp];
          std::printf(" %9.2f  %-24s", cpRatio, cp);
        } else {
          std::printf(" %9s  %-24s", "-", "");
        }
        if (item != nullptr && item->limit > 0) {
          const double ratio = item->limitOnMemcpy ? (memcpyUs > 0 ? us / memcpyUs : 0) : cpRatio;
          if (ratio > 0) {
            const bool ok = ratio <= item->limit;
            (ok ? held : missed)++;
            std::printf(" <= %.1fx %s: %s", item->limit, item->limitOnMemcpy ? "memcpy" : "lib",
                        ok ? "holds" : "MISSED");
          }
        }
        if (item != nullptr && item->memcpyLimit > 0 && memcpyUs > 0) {
          const bool ok = us / memcpyUs <= item->memcpyLimit;
          (ok ? held : missed)++;
          std::printf(" <= %.1fx memcpy: %s", item->memcpyLimit, ok ? "holds" : "MISSED");
        }
        std::printf("\n");
      };
      for (const BenchItem& s : Items()) {
        if (t.count(s.name)) printRow(s.name, &s);
      }
      if (t.count(kCvRelief)) printRow(kCvRelief, nullptr);
    }
    std::printf("\nTargets: %d hold, %d missed.\n", held, missed);
  }

  std::map<std::string, std::map<std::string, double>> times_;
};

void RegisterAll() {
  for (int i = 0; i < static_cast<int>(std::size(kSizes)); ++i) {
    for (const BenchItem& item : Items()) {
      const std::string name = SizeLabel(kSizes[i]) + "/" + item.name;
      const BenchFn fn = item.fn;
      auto* b = benchmark::RegisterBenchmark(name.c_str(),
                                             [fn, i](benchmark::State& st) { fn(st, GetFrame(i)); })
                    ->Unit(benchmark::kMicrosecond)
                    ->UseRealTime();
      // A 1080p frame takes longer than the minimum time: without a count the row
      // would time one frame, the key frame among them.
      if (fn == RecordVp8OneThread || fn == RecordVp8TwoThreads) b->Iterations(30);
    }
  }
}

}  // namespace
}  // namespace lumiflic::bench

int main(int argc, char** argv) {
#if LUMIFLIC_BENCH_OPENCV
  cv::setNumThreads(1);
#endif
  lumiflic::bench::SummaryReporter reporter;
  return lumiflic::bench::RunBenchmarks(argc, argv, lumiflic::bench::RegisterAll, reporter);
}
