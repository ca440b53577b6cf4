// A long run of the frame cycle: every mode in turn (and two values outside the
// table), region changes, base re-registrations, key presses, missing, short and
// over-long frames, on a 24-bit RGB and a YUY2 store. Heap and resident memory are
// read after a warm-up and at the end, and no tick may allocate.
//   lumiflic-soak [--ticks N] [--no-memory-check]
// Exit 0 when every check held, 1 otherwise.
#include <malloc.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "effects/effects.h"
#include "effects/keys.h"
#include "pipeline/frame_cycle.h"
#include "pipeline/frame_store.h"
#include "pipeline/offered_frames.h"

namespace {

std::atomic<long> g_allocations{0};

}  // namespace

// Counts every C++ allocation, so a tick that allocates is seen even when it frees.
// Kept out of line so that the compiler does not pair malloc and delete itself.
__attribute__((noinline)) void* operator new(size_t n) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
__attribute__((noinline)) void* operator new[](size_t n) {
  return operator new(n);
}
__attribute__((noinline)) void operator delete(void* p) noexcept {
  std::free(p);
}
__attribute__((noinline)) void operator delete[](void* p) noexcept {
  std::free(p);
}
__attribute__((noinline)) void operator delete(void* p, size_t) noexcept {
  std::free(p);
}
__attribute__((noinline)) void operator delete[](void* p, size_t) noexcept {
  std::free(p);
}

namespace {

using namespace lumiflic;

constexpr int kWidth = 64;
constexpr int kHeight = 48;

long ResidentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

size_t HeapInUse() {
  return mallinfo2().uordblks;
}

int g_failures = 0;
void Check(bool ok, const char* what, long tick) {
  if (ok) return;
  if (++g_failures <= 10) std::fprintf(stderr, "tick %ld: %s\n", tick, what);
}

// The camera: a moving pattern, sometimes nothing, a short frame or too many bytes.
class SoakCalls : public OfferedFrames {
 public:
  SoakCalls(FrameStore& store, size_t frameBytes)
      : OfferedFrames(store), frameBytes_(frameBytes), frame_(frameBytes * 2) {}

  void Prepare(long tick) {
    tick_ = tick;
    for (size_t i = 0; i < frameBytes_ * 2; ++i) {
      frame_[i] = static_cast<uint8_t>((i * 7 + static_cast<size_t>(tick) * 13) ^ (i >> 6));
    }
  }
  void GrabFrame() override {
    size_t length = frameBytes_;
    if (tick_ % 17 == 3) length = frameBytes_ / 3;
    if (tick_ % 19 == 7) length = frameBytes_ * 2;
    Offer(frame_.data(), static_cast<uint32_t>(length));
    if (tick_ % 13 == 5) Withdraw();  // the camera delivered nothing
    OfferedFrames::GrabFrame();
  }

 private:
  size_t frameBytes_;
  std::vector<uint8_t> frame_;
  long tick_ = 0;
};

struct Run {
  FrameStore store;
  EffectState state;
  SoakCalls* calls = nullptr;
  uint32_t rng = 12345;

  uint32_t Next() {
    rng = rng * 1664525u + 1013904223u;
    return rng >> 8;
  }

  void Tick(long t) {
    // Every mode for 37 ticks, -1 and 12 included, so the trail and the motion
    // effects run long enough to wrap and turn.
    state.mode = static_cast<EffectMode>(static_cast<int>((t / 37) % 14) - 1);
    if (t % 101 == 0) {
      int l = static_cast<int>(Next() % (kWidth + 1)), r = static_cast<int>(Next() % (kWidth + 1));
      int tp = static_cast<int>(Next() % (kHeight + 1)),
          b = static_cast<int>(Next() % (kHeight + 1));
      switch (Next() % 4) {
        case 0:
          store.region = Region{0, 0, kWidth - 1, kHeight - 1};
          break;
        case 1:
          store.region = Region{0, 0, kWidth, kHeight};
          break;
        default:
          store.region = Region{l, tp, r, b};
          break;
      }
    }
    if (t % 997 == 500) RestartBaseRegistration(store);
    if (t % 7 == 0) {
      static constexpr EffectKey kKeys[] = {EffectKey::kLeft, EffectKey::kRight, EffectKey::kR,
                                            EffectKey::kG, EffectKey::kB};
      const EffectKey key = kKeys[Next() % 5];
      const EffectMode mode = state.mode;
      if (Next() % 2) {
        HandleKeyDown(state, key);
      } else {
        HandleKeyUp(state, key);
      }
      state.mode = mode;
    }
    calls->Prepare(t);
    const uint8_t counter = store.frameCounter;
    RunFrameTick(store, state, *calls, kEffectTable);
    Check(std::memcmp(store.history[0].data(), store.output.data(), store.PictureBytes()) == 0,
          "history[0] differs from output", t);
    Check(store.frameCounter == (counter < 4 ? counter + 1 : 4), "frame counter step", t);
    Check(state.swayOffset >= -state.swayAmplitude && state.swayOffset <= state.swayAmplitude,
          "sway offset outside the amplitude", t);
    Check(state.slideX >= 0 && state.slideY >= 0, "negative slide offset", t);
    Check(state.woodcutStrength >= 1 && state.woodcutStrength <= 5 && state.engraveStrength >= 1 &&
              state.engraveStrength <= 5,
          "strength outside 1..5", t);
  }
};

}  // namespace

int main(int argc, char** argv) {
  long ticks = 100000;
  bool memoryCheck = true;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--ticks") == 0 && i + 1 < argc) {
      ticks = std::strtol(argv[++i], nullptr, 10);
    } else if (std::strcmp(argv[i], "--no-memory-check") == 0) {
      memoryCheck = false;
    } else {
      std::fprintf(stderr, "usage: lumiflic-soak [--ticks N] [--no-memory-check]\n");
      return 2;
    }
  }

  Run runs[2];
  if (ConfigureFrameStore(runs[0].store, MakeBgr24Format(kWidth, kHeight)) !=
          ConfigureResult::kOk ||
      ConfigureFrameStore(runs[1].store, MakeYuy2Format(kWidth, kHeight)) != ConfigureResult::kOk) {
    std::fprintf(stderr, "cannot configure the stores\n");
    return 1;
  }
  SoakCalls bgrCalls(runs[0].store, runs[0].store.current.size());
  SoakCalls yuy2Calls(runs[1].store, runs[1].store.staging.size());
  SoakCalls* calls[2] = {&bgrCalls, &yuy2Calls};
  runs[0].calls = calls[0];
  runs[1].calls = calls[1];
  runs[1].rng = 987654321;

  // One full cycle of the modes first, so that whatever is set up on first use is.
  const long warmUp = 37 * 14;
  for (long t = 0; t < warmUp; ++t) {
    for (Run& r : runs) r.Tick(t);
  }
  ResidentKb();  // the first reading sets up the stream's own buffers
  const long rssStart = ResidentKb();
  const size_t heapStart = HeapInUse();
  const long allocationsStart = g_allocations.load();

  for (long t = warmUp; t < warmUp + ticks; ++t) {
    for (Run& r : runs) r.Tick(t);
  }

  const long allocations = g_allocations.load() - allocationsStart;
  const long rssEnd = ResidentKb();
  const size_t heapEnd = HeapInUse();
  std::printf("ticks %ld per store (2 stores, %dx%d)\n", ticks, kWidth, kHeight);
  std::printf("resident start %ld kB, end %ld kB\n", rssStart, rssEnd);
  std::printf("heap in use start %zu B, end %zu B\n", heapStart, heapEnd);
  std::printf("allocations during the ticks %ld\n", allocations);
  std::printf("base notices %llu + %llu, repaints %llu + %llu\n",
              static_cast<unsigned long long>(calls[0]->notices),
              static_cast<unsigned long long>(calls[1]->notices),
              static_cast<unsigned long long>(calls[0]->repaints),
              static_cast<unsigned long long>(calls[1]->repaints));
  Check(allocations == 0, "the ticks allocated", ticks);
  const auto repaints = static_cast<uint64_t>(warmUp + ticks);
  Check(calls[0]->repaints == repaints && calls[1]->repaints == repaints, "a tick did not repaint",
        ticks);
  if (memoryCheck) {
    Check(heapEnd == heapStart, "the heap grew", ticks);
    // Page granularity and the C library's own buffers: allow a few pages.
    Check(rssEnd - rssStart <= 64, "resident memory grew", ticks);
  }

  for (Run& r : runs) ReleaseFrameStore(r.store);
  if (g_failures > 0) {
    std::fprintf(stderr, "%d checks failed\n", g_failures);
    return 1;
  }
  return 0;
}
