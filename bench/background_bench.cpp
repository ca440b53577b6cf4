// The background stage: how well its mask matches a synthetic scene's truth under
// noise, exposure drift and a colour cast (intersection over union, flicker of the
// still figure, worst edge error), then its cost a frame, single-threaded, for the
// blur and the replacement at 1280x720 and 1920x1080, against their goals.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "background/background_stage.h"
#include "background_scene.h"
#include "bench_report.h"
#include "effects/effects.h"
#include "pipeline/frame_cycle.h"
#include "pipeline/offered_frames.h"

namespace lumiflic::bench {
namespace {

// Gathered over the measured frames of one condition. The worst values start at their best
// possible, so a frame can only make them worse, and they stay there if no mask was painted.
struct Quality {
  double meanIoU = 0, worstIoU = 1;
  double worstFlicker = 0;  // share of the picture
  int worstEdge = 0;        // pixels from the true edge
  double meanEdge = 0;
};

// Horizontal distance of each wrong pixel to the nearest true edge in its row.
void EdgeErrors(const std::vector<uint8_t>& mask, const std::vector<uint8_t>& truth, int w, int h,
                int& worst, double& sum, size_t& count) {
  // An edge is the first pixel of a new value, so the two sides count differently: with truth 0 0
  // 1 1 the edge is 2, a wrong pixel 2 is at distance 0 and a wrong pixel 1 at distance 1.
  std::vector<int> edges;
  for (int y = 0; y < h; ++y) {
    const uint8_t* t = &truth[size_t(y) * w];
    const uint8_t* m = &mask[size_t(y) * w];
    edges.clear();
    for (int x = 1; x < w; ++x) {
      if (t[x] != t[x - 1]) edges.push_back(x);
    }
    for (int x = 0; x < w; ++x) {
      if (m[x] == t[x]) continue;
      // In a row with no true edge, such as one above the head, each wrong pixel counts as w away.
      int d = w;
      for (int e : edges) d = std::min(d, std::abs(x - e));
      worst = std::max(worst, d);
      sum += d;
      ++count;
    }
  }
}

// Plays the whole scene through full frame ticks and compares the stage's mask with the truth
// after each. The frames must run in order, because the mask carries memory from tick to tick and
// the room has to be empty at first.
Quality Measure(const SceneCondition& c, int w, int h) {
  constexpr int kFrames = 90, kStill = 30;
  BackgroundScene scene(w, h, kFrames, kStill, c);
  FrameStore store;
  ConfigureFrameStore(store, MakeBgr24Format(w, h));
  EffectState state;
  BackgroundStage stage;
  stage.Choose(BackgroundChoice::kBlur);
  OfferedFrames calls(store);
  std::vector<uint8_t> frame, truth, soft(size_t(w) * h), mask(size_t(w) * h), before;
  Quality q;
  double iouSum = 0, edgeSum = 0;
  size_t iouFrames = 0, edgeCount = 0;
  for (int f = 0; f < kFrames; ++f) {
    scene.Render(f, frame, truth);
    // The frame is offered before the tick, since the tick's grab is what takes it.
    calls.Offer(frame);
    RunFrameTick(store, state, calls, kEffectTable, &stage);
    // Frames 0 and 1 still go through the tick, but their truth is empty, so they are left out of
    // the figures.
    if (f < 2 || !stage.PaintMask(store, soft.data())) continue;
    size_t both = 0, either = 0;
    for (size_t i = 0; i < mask.size(); ++i) {
      mask[i] = soft[i] >= 128 ? 1 : 0;
      // Mask and truth hold 0 or 1, so the bitwise results add up to the pixel counts of the
      // intersection and the union.
      both += mask[i] & truth[i];
      either += mask[i] | truth[i];
    }
    // Two empty masks agree fully; the case also avoids dividing zero by zero.
    const double iou = either == 0 ? 1 : double(both) / double(either);
    iouSum += iou;
    ++iouFrames;
    q.worstIoU = std::min(q.worstIoU, iou);
    EdgeErrors(mask, truth, w, h, q.worstEdge, edgeSum, edgeCount);
    // Two frames of the still figure, once it has settled.
    if (scene.still(f) && scene.still(f - 2)) {
      size_t changed = 0;
      for (size_t i = 0; i < mask.size(); ++i) changed += mask[i] != before[i];
      q.worstFlicker = std::max(q.worstFlicker, double(changed) / double(mask.size()));
    }
    // Kept for the next flicker comparison. With 90 frames, 30 of them still, still(f) begins at
    // 60, so the first pair compared is 61 with 62.
    before = mask;
  }
  // With no frame measured the mean is 0, so that a stage without a mask does not look like a good
  // one.
  q.meanIoU = iouFrames == 0 ? 0 : iouSum / double(iouFrames);
  q.meanEdge = edgeCount == 0 ? 0 : edgeSum / double(edgeCount);
  return q;
}

void ReportQuality() {
  const SceneCondition conditions[] = {
      {"noise 2, exposure +-6%", 2, 0.06, 0},
      {"noise 4, colour cast 10%", 4, 0, 0.10},
      {"noise 4, exposure +-6%, cast 10%", 4, 0.06, 0.10},
  };
  std::printf("Background mask against the synthetic scene's truth (1280x720, 90 frames)\n");
  std::printf("%-34s %9s %9s %12s %10s %10s\n", "condition", "mean IoU", "worst IoU", "flicker (%)",
              "worst edge", "mean edge");
  for (const SceneCondition& c : conditions) {
    const Quality q = Measure(c, 1280, 720);
    std::printf("%-34s %9.4f %9.4f %12.3f %8d px %7.2f px\n", c.name, q.meanIoU, q.worstIoU,
                q.worstFlicker * 100, q.worstEdge, q.meanEdge);
  }
  std::printf(
      "Goals: IoU >= 0.95 at noise 2 with the drift, >= 0.90 at noise 4 with the cast;\n"
      "flicker <= 0.2%% of the picture between frames of the still figure.\n\n");
  // Puts the table out before the benchmarks start printing.
  std::fflush(stdout);
}

// A settled stage on a frame of the moving figure; each iteration is one stage pass.
// After an effect the blur reads the effect's picture besides the camera's.
void BM_Stage(benchmark::State& st, int w, int h, BackgroundChoice choice, bool afterEffect) {
  BackgroundScene scene(w, h, 90, 30, {"cost", 3, 0.03, 0.05});
  FrameStore store;
  ConfigureFrameStore(store, MakeBgr24Format(w, h));
  EffectState state;
  BackgroundStage stage;
  stage.Choose(choice);
  OfferedFrames calls(store);
  std::vector<uint8_t> frame, truth;
  // Two frames of the empty room, then two neighbouring steps of the moving figure, so the stage
  // has its base and some mask history before timing starts.
  for (int f : {0, 1, 30, 31}) {
    scene.Render(f, frame, truth);
    calls.Offer(frame);
    RunFrameTick(store, state, calls, kEffectTable, &stage);
  }
  for (auto _ : st) {
    // Only Apply is repeated, on the store as the last tick left it, so neither rendering nor the
    // grab is in the time.
    stage.Apply(store, !afterEffect);
    benchmark::DoNotOptimize(store.output.data());
    benchmark::ClobberMemory();
  }
}

// Fastest time in microseconds by benchmark name; filled by Summary during the run and read by
// main after it.
std::map<std::string, double> gTimes;

class Summary final : public SummaryReporterBase {
 protected:
  void Take(const Run& run, double us) override {
    const std::string name = run.benchmark_name();
    auto it = gTimes.find(name);
    // Repetitions come with the same name, and the smallest time is kept as the one least
    // disturbed by other load.
    if (it == gTimes.end() || us < it->second) gTimes[name] = us;
  }
};

void RegisterAll() {
  struct Case {
    const char* name;
    int w, h;
    BackgroundChoice choice;
    bool afterEffect;
  };
  static const Case kCases[] = {
      {"blur/1280x720", 1280, 720, BackgroundChoice::kBlur, false},
      {"blur-after-effect/1280x720", 1280, 720, BackgroundChoice::kBlur, true},
      {"replace/1280x720", 1280, 720, BackgroundChoice::kReplace, false},
      {"blur/1920x1080", 1920, 1080, BackgroundChoice::kBlur, false},
      {"blur-after-effect/1920x1080", 1920, 1080, BackgroundChoice::kBlur, true},
      {"replace/1920x1080", 1920, 1080, BackgroundChoice::kReplace, false}};
  for (const Case& c : kCases) {
    // The lambda holds its own copy of the case, because it runs after this function has returned.
    benchmark::RegisterBenchmark(
        (std::string("BM_BackgroundStage/") + c.name).c_str(),
        [c](benchmark::State& st) { BM_Stage(st, c.w, c.h, c.choice, c.afterEffect); })
        ->Unit(benchmark::kMicrosecond);
  }
}

}  // namespace
}  // namespace lumiflic::bench

int main(int argc, char** argv) {
  using namespace lumiflic::bench;
  // Runs before the benchmark options are parsed, so a filter on the benchmarks does not skip it.
  ReportQuality();
  Summary summary;
  const int status = RunBenchmarks(argc, argv, RegisterAll, summary);
  std::printf("\nCost a frame, single thread (goal: 3 ms at 1280x720, 7 ms at 1920x1080)\n");
  for (const auto& [name, us] : gTimes) {
    // The goal is chosen by the size in the name: 7000 us for names with 1920x1080, 3000 for the
    // rest. A missed goal is only printed and does not change the exit status.
    const double goal = name.find("1920x1080") != std::string::npos ? 7000 : 3000;
    std::printf("%-40s %8.0f us  %s\n", name.c_str(), us, us <= goal ? "meets the goal" : "OVER");
  }
  return status;
}
