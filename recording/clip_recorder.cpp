/*
 * Hands pictures from the ticking thread to one encoder thread through a ring of slots allocated
 * up front. Submit copies a picture into the slot at `head_` and raises `published_`; Run encodes
 * the slot at its own tail and raises `consumed_`, which frees the slot. Start resets the counters
 * before the thread exists and Stop reads the thread's plain fields only after joining it, so
 * those fields need no lock.
 */
#include "recording/clip_recorder.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "recording/dated_file.h"
#include "recording/user_folders.h"

namespace lumiflic {

ClipRecorder::ClipRecorder() = default;

// A `std::thread` destroyed while still joinable ends the process, so the join inside Stop has to
// come first.
ClipRecorder::~ClipRecorder() {
  Stop();
}

RecordingError ClipRecorder::Start(const std::filesystem::path& folder, const std::tm& local,
                                   int width, int height, const ClipSettings& settings) {
  // A recording still running is finished here and its summary discarded.
  Stop();
  if (width <= 0 || height <= 0) return {RecordingFault::kNoPicture, 0, {}};
  if (RecordingError e = encoder_.Prepare(width, height, settings)) return e;

  const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 3;
  // At least one slot, because the ring index is taken modulo this count.
  slotCount_ = static_cast<uint64_t>(settings.queueFrames > 0 ? settings.queueFrames : 1);
  slots_ = std::make_unique<Slot[]>(slotCount_);
  for (uint64_t i = 0; i < slotCount_; ++i) {
    if (!slots_[i].picture.Allocate(bytes)) {
      slots_.reset();
      encoder_.Finish();
      return {RecordingFault::kEncoder, ENOMEM, "picture queue"};
    }
    // Touched now, so the first ticks do not pay for the pages.
    std::memset(slots_[i].picture.data(), 0, bytes);
  }

  RecordingError error = MakeFolder(folder);
  DatedFile file;
  if (!error) {
    file = CreateDatedFile(folder, local, ".webm");
    error = file.error;
  }
  if (!error) {
    error = encoder_.Begin(file.fd, file.path.string());
    // A file without a whole header plays nothing: remove it.
    if (error) ::unlink(file.path.c_str());
  }
  if (error) {
    encoder_.Finish();
    slots_.reset();
    return error;
  }

  width_ = width;
  height_ = height;
  path_ = file.path;
  head_ = 0;
  dropped_ = 0;
  lastPtsMs_ = -1;
  submitError_ = {};
  threadError_ = {};
  encodeMsSum_ = 0;
  encodeMsMax_ = 0;
  published_ = 0;
  consumed_ = 0;
  stopping_ = false;
  endPtsMs_ = -1;
  failed_ = false;
  // Started last: the thread reads the fields set above, and `recording()` turns true only through
  // this assignment.
  thread_ = std::thread([this] { Run(); });
  return {};
}

SubmitResult ClipRecorder::Submit(const FrameStore& store,
                                  std::chrono::steady_clock::time_point tickTime) {
  if (!recording() || failed_.load() || submitError_) return SubmitResult::kStopped;
  if (store.width != width_ || store.height != height_ ||
      store.output.size() < store.PictureBytes()) {
    submitError_ = {RecordingFault::kNoPicture, 0, "the picture's size changed"};
    return SubmitResult::kStopped;
  }
  // The picture being encoded still counts, as `consumed_` rises only after Encode. With 8 slots,
  // `head_` 11 and `consumed_` 3, all 8 are taken and this tick is dropped.
  if (head_ - consumed_.load() >= slotCount_) {
    ++dropped_;
    return SubmitResult::kDropped;
  }
  // The first queued picture defines time 0, so the wait between Start and that picture is not
  // part of the clip.
  if (lastPtsMs_ < 0) first_ = tickTime;
  int64_t pts = std::chrono::duration_cast<std::chrono::milliseconds>(tickTime - first_).count();
  // Two ticks within one millisecond still need times that increase.
  if (pts <= lastPtsMs_) pts = lastPtsMs_ + 1;
  lastPtsMs_ = pts;

  Slot& slot = slots_[head_ % slotCount_];
  std::memcpy(slot.picture.data(), store.output.data(), store.PictureBytes());
  slot.ptsMs = pts;
  // Published only after the copy and its time are in the slot; raised earlier, the thread could
  // encode a half-written picture.
  published_.store(++head_);
  signal_.fetch_add(1);
  signal_.notify_one();
  return SubmitResult::kQueued;
}

ClipSummary ClipRecorder::Stop(std::chrono::steady_clock::time_point at) {
  ClipSummary summary;
  if (!recording()) return summary;
  // Stored before `stopping_`, so a thread that sees the stop also sees the end time.
  endPtsMs_.store(lastPtsMs_ < 0
                      ? -1
                      : std::chrono::duration_cast<std::chrono::milliseconds>(at - first_).count());
  stopping_.store(true);
  signal_.fetch_add(1);
  signal_.notify_one();
  thread_.join();

  summary.path = path_;
  summary.frames = encoder_.frames();
  summary.dropped = dropped_;
  summary.durationMs = lastPtsMs_ > 0 ? lastPtsMs_ : 0;
  summary.error = threadError_ ? threadError_ : submitError_;
  // A header alone plays nothing: no file rather than an empty clip called saved.
  if (summary.frames == 0 || (threadError_ && encoder_.framesOnDisk() == 0)) {
    ::unlink(path_.c_str());
    summary.path.clear();
    summary.frames = 0;
    if (!summary.error) summary.error = {RecordingFault::kNothingRecorded, 0, {}};
  }
  // `consumed_` also counts a picture whose Encode failed, and so does the sum, so the two match.
  if (summary.frames > 0) summary.encodeMsMean = encodeMsSum_ / static_cast<double>(consumed_);
  summary.encodeMsMax = encodeMsMax_;
  slots_.reset();
  path_.clear();
  return summary;
}

void ClipRecorder::Run() {
  uint64_t tail = 0;
  for (;;) {
    // Read before the queue is checked: a Submit or Stop arriving after the check has changed
    // `signal_` by then, and the wait below returns at once instead of sleeping through it.
    const uint64_t seen = signal_.load();
    if (tail == published_.load()) {
      // Whatever was queued before the stop is encoded first.
      if (stopping_.load()) break;
      signal_.wait(seen);
      continue;
    }
    const Slot& slot = slots_[tail % slotCount_];
    const auto begun = std::chrono::steady_clock::now();
    RecordingError error = encoder_.Encode(slot.picture.data(), slot.ptsMs);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begun).count();
    encodeMsSum_ += ms;
    encodeMsMax_ = std::max(encodeMsMax_, ms);
    // Frees the slot for Submit to overwrite, so it must follow Encode, which reads the slot.
    consumed_.store(++tail);
    if (error) {
      threadError_ = error;
      failed_.store(true);
      break;
    }
  }
  // Runs after an error too, to close the file; `endPtsMs_` may then still be -1 because Stop has
  // not been called. An earlier Encode error is kept over one from here.
  RecordingError error = encoder_.Finish(endPtsMs_.load());
  if (!threadError_) threadError_ = error;
  if (threadError_) failed_.store(true);
}

}  // namespace lumiflic
