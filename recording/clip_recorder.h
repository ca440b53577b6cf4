#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <memory>
#include <thread>

#include "pipeline/frame_store.h"
#include "pipeline/picture_buffer.h"
#include "recording/clip_encoder.h"
#include "recording/recording_error.h"

namespace lumiflic {

enum class SubmitResult {
  kQueued,
  kDropped,  // the encoder is behind and every queued picture still waits
  kStopped,  // not recording, or the recording has failed: Stop tells why
};

struct ClipSummary {
  std::filesystem::path path;  // empty when no file was made
  int64_t frames = 0;          // pictures in the file
  int64_t dropped = 0;         // ticks whose picture the encoder could not take
  int64_t durationMs = 0;      // from the first picture to the last
  double encodeMsMean = 0;     // the encoder thread's time for one picture
  double encodeMsMax = 0;
  RecordingError error;
};

// Records the painted picture of each tick into a WebM/VP8 file. The tick's side
// only copies the picture into a free slot of a fixed queue, or drops it when none
// is free; an encoder thread of its own does the rest. One thread calls every
// member.
class ClipRecorder {
 public:
  ClipRecorder();
  ~ClipRecorder();  // stops, finishing the file
  ClipRecorder(const ClipRecorder&) = delete;
  ClipRecorder& operator=(const ClipRecorder&) = delete;

  // Opens the encoder, makes `folder` when missing and creates the dated .webm file
  // in it. On an error nothing is left behind and the recorder is not recording.
  RecordingError Start(const std::filesystem::path& folder, const std::tm& local, int width,
                       int height, const ClipSettings& settings = {});
  // Queues the store's painted picture stamped with the tick's time; never waits.
  SubmitResult Submit(const FrameStore& store, std::chrono::steady_clock::time_point tickTime);
  // Finishes the file and tells what was recorded; the last picture lasts until
  // `at`. A clip no picture reached is removed (its summary has no path and says
  // kNothingRecorded, or why the file failed). Does nothing when not recording.
  ClipSummary Stop(std::chrono::steady_clock::time_point at = std::chrono::steady_clock::now());

  bool recording() const { return thread_.joinable(); }
  // The encoder thread has stopped on an error; the next Stop reports it.
  bool failed() const { return failed_.load(); }
  const std::filesystem::path& path() const { return path_; }

 private:
  struct Slot {
    PictureBuffer picture;
    int64_t ptsMs = 0;
  };

  void Run();

  ClipEncoder encoder_;
  std::unique_ptr<Slot[]> slots_;
  uint64_t slotCount_ = 0;
  int width_ = 0;
  int height_ = 0;
  std::filesystem::path path_;
  // Ticks' side only.
  uint64_t head_ = 0;
  int64_t dropped_ = 0;
  int64_t lastPtsMs_ = -1;
  std::chrono::steady_clock::time_point first_{};
  RecordingError submitError_;
  // Shared with the encoder thread. `published_` counts queued pictures and
  // `consumed_` encoded ones; `signal_` changes whenever the thread has news.
  std::atomic<uint64_t> published_{0};
  std::atomic<uint64_t> consumed_{0};
  std::atomic<uint64_t> signal_{0};
  std::atomic<bool> stopping_{false};
  std::atomic<int64_t> endPtsMs_{-1};  // when the clip ends, set before `stopping_`
  std::atomic<bool> failed_{false};
  // The thread's, read only after it is joined.
  RecordingError threadError_;
  double encodeMsSum_ = 0;
  double encodeMsMax_ = 0;
  std::thread thread_;
};

}  // namespace lumiflic
