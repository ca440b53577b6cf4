// One frei0r plugin frame (BGRA in, BGRA out, through the .so as a host loads it)
// beside the same effect's tick in the filter, at 1920x1080, single-threaded. The
// summary prints what the plugin adds to the tick (its two passes between BGRA and
// the store's BGR) as a ratio to memcpy of one BGRA frame, and the heap allocations
// of a plugin frame.

#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

extern "C" {
#include <frei0r.h>
}

#include "bench_report.h"
#include "effects/effects.h"
#include "frei0r/bgra_rows.h"
#include "frei0r/plugin.h"
#include "pipeline/frame_cycle.h"
#include "pipeline/offered_frames.h"
#include "scene.h"

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
}

namespace {
// Counted only inside the plugin's timed loop, which runs on this thread alone.
bool gCounting = false;
long gAllocations = 0;
}  // namespace

extern "C" {
void* malloc(size_t size) {
  if (gCounting) ++gAllocations;
  return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
  if (gCounting) ++gAllocations;
  return __libc_calloc(count, size);
}
void* realloc(void* p, size_t size) {
  if (gCounting) ++gAllocations;
  return __libc_realloc(p, size);
}
}

namespace lumiflic::bench {
namespace {

constexpr int kWidth = 1920, kHeight = 1080;
constexpr size_t kPixels = size_t{kWidth} * kHeight;

// The same picture as the tick's frame (bottom-up B,G,R) as a host's frame:
// B,G,R,A rows top first, opaque.
std::vector<uint32_t> SceneBgra(const std::vector<uint8_t>& bgr) {
  std::vector<uint32_t> bgra(kPixels);
  auto* out = reinterpret_cast<uint8_t*>(bgra.data());
  for (int y = 0; y < kHeight; ++y) {
    const uint8_t* row = bgr.data() + size_t(kHeight - 1 - y) * kWidth * 3;
    for (int x = 0; x < kWidth; ++x) {
      uint8_t* p = out + (size_t(y) * kWidth + x) * 4;
      p[0] = row[3 * x];
      p[1] = row[3 * x + 1];
      p[2] = row[3 * x + 2];
      p[3] = 255;
    }
  }
  return bgra;
}

// A host hands over frames from a pool of buffers, so a frame is seldom in the cache
// when it comes: the "pool" figures take each frame from kPool buffers in turn (on
// both sides, memcpy included), the others reuse one buffer.
constexpr int kPool = 4;

struct Inputs {
  Inputs() {
    for (int i = 0; i < kPool; ++i) {
      scenes.push_back(MakeSceneBgr(kWidth, kHeight, 1 + i));
      ins.push_back(SceneBgra(scenes.back()));
      outs.emplace_back(kPixels);
    }
  }
  std::vector<std::vector<uint8_t>> scenes;
  std::vector<std::vector<uint32_t>> ins, outs;
  std::vector<uint8_t> bgr = std::vector<uint8_t>(kPixels * 3);
};

Inputs& GetInputs() {
  static Inputs inputs;
  return inputs;
}

void MemcpyBgra(benchmark::State& st, int pool) {
  Inputs& in = GetInputs();
  int next = 0;
  for (auto _ : st) {
    std::memcpy(in.outs[next].data(), in.ins[next].data(), kPixels * 4);
    next = (next + 1) % pool;
    benchmark::ClobberMemory();
  }
}

// The two passes alone, over the whole frame as the plugin walks it.
void Passes(benchmark::State& st) {
  Inputs& in = GetInputs();
  const auto* src = reinterpret_cast<const uint8_t*>(in.ins[0].data());
  auto* dst = reinterpret_cast<uint8_t*>(in.outs[0].data());
  const size_t row = size_t{kWidth} * 3, stride = size_t{kWidth} * 4;
  for (auto _ : st) {
    for (int y = 0; y < kHeight; ++y) {
      frei0r::BgraToBgrRow(src + y * stride, in.bgr.data() + (kHeight - 1 - y) * row, kWidth);
    }
    for (int y = 0; y < kHeight; ++y) {
      frei0r::BgrToOpaqueBgraRow(in.bgr.data() + (kHeight - 1 - y) * row, dst + y * stride, kWidth);
    }
    benchmark::ClobberMemory();
  }
}

// The filter's tick: the frame arrives by a copy into the store, from the pool's
// buffers in turn.
class BenchCalls final : public OfferedFrames {
 public:
  BenchCalls(FrameStore& store, int pool) : OfferedFrames(store), pool_(pool) {}
  void GrabFrame() override {
    Offer(GetInputs().scenes[next_]);
    next_ = (next_ + 1) % pool_;
    OfferedFrames::GrabFrame();
  }

 private:
  int pool_;
  int next_ = 0;
};

void Tick(benchmark::State& st, EffectMode mode, int pool) {
  FrameStore store;
  ConfigureFrameStore(store, MakeBgr24Format(kWidth, kHeight));
  EffectState state;
  state.mode = mode;
  BenchCalls calls(store, pool);
  // Past the warm-up, so the base is registered and the afterimage blends.
  for (int i = 0; i < kFrameCounterMax + 1; ++i) RunFrameTick(store, state, calls, kEffectTable);
  for (auto _ : st) {
    RunFrameTick(store, state, calls, kEffectTable);
    benchmark::ClobberMemory();
  }
}

void Plugin(benchmark::State& st, EffectMode mode, int pool) {
  const std::string path =
      std::string(LUMIFLIC_FREI0R_DIR) + "/" + frei0r::PluginOf(mode).name + ".so";
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    st.SkipWithError(dlerror());
    return;
  }
  using Construct = f0r_instance_t (*)(unsigned, unsigned);
  using Destruct = void (*)(f0r_instance_t);
  using Update = void (*)(f0r_instance_t, double, const uint32_t*, uint32_t*);
  const auto construct = reinterpret_cast<Construct>(dlsym(handle, "f0r_construct"));
  const auto destruct = reinterpret_cast<Destruct>(dlsym(handle, "f0r_destruct"));
  const auto update = reinterpret_cast<Update>(dlsym(handle, "f0r_update"));
  Inputs& in = GetInputs();
  f0r_instance_t instance = construct(kWidth, kHeight);
  double time = 0;
  for (int i = 0; i < kFrameCounterMax + 1; ++i) {
    update(instance, time++, in.ins[0].data(), in.outs[0].data());
  }
  long allocations = 0;
  int next = 0;
  for (auto _ : st) {
    gCounting = true;
    update(instance, time++, in.ins[next].data(), in.outs[next].data());
    gCounting = false;
    next = (next + 1) % pool;
    benchmark::ClobberMemory();
  }
  allocations = gAllocations;
  gAllocations = 0;
  st.counters["allocs/frame"] =
      benchmark::Counter(double(allocations), benchmark::Counter::kAvgIterations);
  destruct(instance);
  dlclose(handle);
}

struct Figures {
  double us = 0;
  double allocsPerFrame = 0;
};

// Console output as usual, plus the fastest time of each benchmark over repetitions.
class SummaryReporter : public SummaryReporterBase {
 private:
  void Take(const Run& run, double us) override {
    std::string name = run.benchmark_name();
    if (const size_t slash = name.find('/'); slash != std::string::npos) name.resize(slash);
    auto [it, inserted] = figures_.emplace(name, Figures{us, 0});
    if (!inserted) it->second.us = std::min(it->second.us, us);
    if (auto c = run.counters.find("allocs/frame"); c != run.counters.end()) {
      it->second.allocsPerFrame = std::max(it->second.allocsPerFrame, double(c->second));
    }
  }

 public:
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf(
        "\nSummary at %dx%d, fastest run, single thread: what a plugin frame adds to the\n"
        "tick, as a ratio to memcpy of one BGRA frame in the same regime; target <= 1.5x,\n"
        "and no allocation per frame.\n",
        kWidth, kHeight);
    if (figures_.count("passes only") && figures_["memcpy BGRA"].us > 0) {
      std::printf("\n%-24s %10.1f us  %5.2fx memcpy (one buffer)\n", "passes only",
                  figures_["passes only"].us,
                  figures_["passes only"].us / figures_["memcpy BGRA"].us);
    }
    int held = 0, missed = 0;
    for (const char* regime : {"", " (pool)"}) {
      const double memcpyUs = figures_[std::string("memcpy BGRA") + regime].us;
      std::printf("\n%s, memcpy %.1f us\n",
                  *regime ? "Frames from a pool of 4 buffers" : "Frames from one buffer", memcpyUs);
      std::printf("%-24s %10s %10s %10s %9s %12s\n", "effect", "tick us", "plugin us", "added us",
                  "x memcpy", "allocs/frame");
      for (const auto& plugin : frei0r::Plugins()) {
        const std::string name = plugin.name;
        auto tick = figures_.find("tick " + name + regime);
        auto frame = figures_.find("plugin " + name + regime);
        if (tick == figures_.end() || frame == figures_.end() || memcpyUs <= 0) continue;
        const double added = frame->second.us - tick->second.us, ratio = added / memcpyUs;
        const bool ok = ratio <= 1.5 && frame->second.allocsPerFrame == 0;
        (ok ? held : missed)++;
        std::printf("%-24s %10.1f %10.1f %10.1f %9.2f %12.0f  %s\n", name.c_str(), tick->second.us,
                    frame->second.us, added, ratio, frame->second.allocsPerFrame,
                    ok ? "holds" : "MISSED");
      }
    }
    std::printf("\nTargets: %d hold, %d missed.\n", held, missed);
  }

 private:
  std::map<std::string, Figures> figures_;
};

void RegisterAll() {
  auto add = [](const std::string& name, auto fn) {
    benchmark::RegisterBenchmark(name.c_str(), fn)->Unit(benchmark::kMicrosecond)->UseRealTime();
  };
  add("passes only", Passes);
  for (const int pool : {1, kPool}) {
    const std::string regime = pool == 1 ? "" : " (pool)";
    add("memcpy BGRA" + regime, [pool](benchmark::State& st) { MemcpyBgra(st, pool); });
    for (const auto& plugin : frei0r::Plugins()) {
      const EffectMode mode = plugin.mode;
      add("tick " + std::string(plugin.name) + regime,
          [mode, pool](benchmark::State& st) { Tick(st, mode, pool); });
      add("plugin " + std::string(plugin.name) + regime,
          [mode, pool](benchmark::State& st) { Plugin(st, mode, pool); });
    }
  }
}

}  // namespace
}  // namespace lumiflic::bench

int main(int argc, char** argv) {
  lumiflic::bench::SummaryReporter reporter;
  return lumiflic::bench::RunBenchmarks(argc, argv, lumiflic::bench::RegisterAll, reporter);
}
