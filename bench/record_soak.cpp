// A recording run in real time: the frame tick on a fixed interval (the slide
// effect, so the picture moves, on camera frames with fresh noise), each painted
// picture handed to the clip recorder, the encoder on its own threads. Prints the
// ticks, the dropped pictures, the tick's own time and the process's CPU use;
// --no-record runs the same ticks without the recorder, for the CPU beside it.
//
//   lumiflic_record_soak [--size 1280x720] [--tick 66] [--seconds 30] [--threads 2]
//                        [--speed 14] [--no-record] [--keep FOLDER]

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "effects/effects.h"
#include "pipeline/frame_cycle.h"
#include "pipeline/offered_frames.h"
#include "recording/clip_recorder.h"
#include "recording/dated_file.h"
#include "scene.h"

namespace lumiflic::bench {
namespace {

using Clock = std::chrono::steady_clock;

// The frames in turn, one a grab.
class SoakCalls final : public OfferedFrames {
 public:
  // The caller's vector is referred to, not copied, so it must outlive this object. It must also
  // hold at least one frame, because GrabFrame takes the index modulo its size.
  SoakCalls(FrameStore& store, const std::vector<std::vector<uint8_t>>& frames)
      : OfferedFrames(store), frames_(frames) {}
  void GrabFrame() override {
    // The counter only grows and the modulo wraps it: with four frames, the grabs take 0, 1, 2, 3,
    // 0, 1. The offer comes before the base class's grab, so that the grab already has this turn's
    // frame.
    Offer(frames_[next_++ % frames_.size()]);
    OfferedFrames::GrabFrame();
  }

 private:
  const std::vector<std::vector<uint8_t>>& frames_;
  size_t next_ = 0;
};

// User plus system time of the whole process, so the work of threads other than the caller's is
// counted too. Only the difference between two readings means anything here.
double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

int Usage() {
  std::fprintf(stderr,
               "usage: lumiflic_record_soak [--size WxH] [--tick MS] [--seconds S] "
               "[--threads N] [--speed N] [--no-record] [--keep FOLDER]\n");
  return 2;
}

int Main(int argc, char** argv) {
  int width = 1280, height = 720, tickMs = 66, seconds = 30;
  bool record = true;
  ClipSettings settings;
  std::filesystem::path keep;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Null when the option is the last word, so an option that lacks its value falls through to
    // the usage message.
    const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
    if (a == "--size" && v && std::sscanf(v, "%dx%d", &width, &height) == 2) {
      ++i;
    } else if (a == "--tick" && v) {
      // atoi gives 0 for text that is not a number, and the range check after the loop refuses a
      // tick or a length of 0.
      tickMs = std::atoi(argv[++i]);
    } else if (a == "--seconds" && v) {
      seconds = std::atoi(argv[++i]);
    } else if (a == "--threads" && v) {
      settings.threads = std::atoi(argv[++i]);
    } else if (a == "--speed" && v) {
      settings.speed = std::atoi(argv[++i]);
    } else if (a == "--keep" && v) {
      keep = argv[++i];
    } else if (a == "--no-record") {
      record = false;
    } else {
      return Usage();
    }
  }
  if (width <= 0 || height <= 0 || tickMs <= 0 || seconds <= 0) return Usage();

  std::vector<std::vector<uint8_t>> frames;
  // The scenes are made before the clock starts, so their cost is in neither the tick times nor
  // the CPU share. Different seeds give different noise over the same shapes.
  for (unsigned seed = 1; seed <= 4; ++seed) frames.push_back(MakeSceneBgr(width, height, seed));
  FrameStore store;
  if (ConfigureFrameStore(store, MakeBgr24Format(width, height)) != ConfigureResult::kOk) {
    std::fprintf(stderr, "cannot configure %dx%d\n", width, height);
    return 1;
  }
  EffectState state;
  state.mode = EffectMode::kSlide;
  SoakCalls calls(store, frames);

  const std::filesystem::path folder =
      keep.empty() ? std::filesystem::temp_directory_path() / "lumiflic-soak" : keep;
  ClipRecorder recorder;
  if (record) {
    if (RecordingError e = recorder.Start(folder, LocalTimeNow(), width, height, settings)) {
      std::fprintf(stderr, "cannot record: %s\n", DescribeRecordingError(e).c_str());
      return 1;
    }
  }

  // Whole ticks only: 30 s at 66 ms is 30000 / 66 = 454 ticks.
  const int ticks = seconds * 1000 / tickMs;
  int late = 0, dropped = 0;
  double tickUsSum = 0, tickUsMax = 0, submitUsMax = 0;
  // Read after the set-up, so that making the scenes and starting the recorder do not count.
  const double cpu0 = CpuSeconds();
  const Clock::time_point start = Clock::now();
  Clock::time_point next = start;
  for (int i = 0; i < ticks; ++i) {
    // This one reading is both the start of the tick's measured time and the time handed to the
    // recorder with the picture.
    const Clock::time_point t = Clock::now();
    RunFrameTick(store, state, calls, kEffectTable);
    const Clock::time_point painted = Clock::now();
    // Without recording, the left side is false and Submit is not called, so the hand-over time is
    // then just the gap between two clock readings.
    if (record && recorder.Submit(store, t) == SubmitResult::kDropped) ++dropped;
    const Clock::time_point done = Clock::now();
    const double tickUs = std::chrono::duration<double, std::micro>(done - t).count();
    tickUsSum += tickUs;
    tickUsMax = std::max(tickUsMax, tickUs);
    submitUsMax =
        std::max(submitUsMax, std::chrono::duration<double, std::micro>(done - painted).count());
    // The deadline moves by a fixed step from the start, not from the end of the work, so a slow
    // tick does not shift the ones after it. With 66 ms, a first tick of 80 ms counts as late, the
    // sleep returns at once, and the second tick still has until 132 ms.
    next += std::chrono::milliseconds(tickMs);
    if (Clock::now() > next) ++late;
    std::this_thread::sleep_until(next);
  }
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  const ClipSummary summary = recorder.Stop();
  // Read after Stop, so CPU time the recorder uses while it finishes is included, whereas the wall
  // time covers the loop alone.
  const double cpu = CpuSeconds() - cpu0;

  std::printf("%dx%d, tick %d ms, %d s, %s\n", width, height, tickMs, seconds,
              record ? ("recording, encoder threads " + std::to_string(settings.threads)).c_str()
                     : "not recording");
  std::printf(
      "ticks %d, late %d, tick incl. hand-over mean %.0f us max %.0f us, hand-over max "
      "%.0f us\n",
      ticks, late, tickUsSum / ticks, tickUsMax, submitUsMax);
  // 100% is one core kept busy: 6 s of CPU over 30 s is 20%, and several busy threads can pass
  // 100%.
  std::printf("CPU %.1f%% of one core (%.1f s over %.1f s)\n", 100 * cpu / wall, cpu, wall);
  if (record) {
    std::printf("frames %lld, dropped %lld (counted by the tick: %d), %s\n",
                static_cast<long long>(summary.frames), static_cast<long long>(summary.dropped),
                dropped,
                summary.error ? DescribeRecordingError(summary.error).c_str() : "no error");
    std::printf("encoder per picture: mean %.1f ms, max %.1f ms\n", summary.encodeMsMean,
                summary.encodeMsMax);
    // Only the clip is removed; the folder stays.
    if (keep.empty()) {
      std::filesystem::remove(summary.path);
    } else {
      std::printf("clip %s\n", summary.path.c_str());
    }
  }
  return summary.error ? 1 : 0;
}

}  // namespace
}  // namespace lumiflic::bench

int main(int argc, char** argv) {
  return lumiflic::bench::Main(argc, argv);
}
