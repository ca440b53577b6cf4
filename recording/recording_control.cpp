/*
 * Joins the photo saver, the clip recorder and the shutter sound behind the window's commands.
 * Photo results cross from the saver's thread through `photoResult_` under `photoMutex_`, and
 * `wake_` announces them. Recording is driven by AfterTick, which submits each painted picture and
 * ends the clip once the recorder refuses one.
 */
#include "recording/recording_control.h"

#include <cstdio>

#include "recording/dated_file.h"

namespace lumiflic {

RecordingControl::RecordingControl(FolderEnvironment env, std::function<void()> wake,
                                   ClipSettings settings)
    : env_(std::move(env)),
      settings_(std::move(settings)),
      wake_(std::move(wake)),
      saver_([this](const PhotoResult& result) {
        {
          std::lock_guard lock(photoMutex_);
          // Holds one result: a newer photo replaces one that was not fetched.
          photoResult_ = result;
        }
        // Called after the lock is released, so it does not hold up a TakePhotoResult that it sets
        // off.
        if (wake_) wake_();
      }) {}

RecordingControl::~RecordingControl() {
  StopRecording();
}

bool RecordingControl::TakePhoto(const FrameStore& store, RecordingError* error) {
  *error = {};
  if (!saver_.Take(store, SaveFolderPath(UserFolder::kPictures, env_), LocalTimeNow(), error)) {
    return false;
  }
  // Sounds once the picture is copied, not when the file is saved, so a later write error still
  // follows a shutter sound.
  sound_.Play();
  return true;
}

std::optional<PhotoResult> RecordingControl::TakePhotoResult() {
  std::lock_guard lock(photoMutex_);
  std::optional<PhotoResult> result = std::move(photoResult_);
  // A moved-from optional still holds a value; without the reset the next call would return an
  // emptied result.
  photoResult_.reset();
  return result;
}

RecordingError RecordingControl::StartRecording(const FrameStore& store, Clock::time_point now) {
  if (!store.configured()) return {RecordingFault::kNoPicture, 0, {}};
  RecordingError error = recorder_.Start(SaveFolderPath(UserFolder::kVideos, env_), LocalTimeNow(),
                                         store.width, store.height, settings_);
  if (!error) recordingSince_ = now;
  return error;
}

ClipSummary RecordingControl::StopRecording(Clock::time_point now) {
  return recorder_.Stop(now);
}

std::optional<ClipSummary> RecordingControl::AfterTick(const FrameStore& store,
                                                       Clock::time_point tickTime) {
  if (!recorder_.recording()) return std::nullopt;
  // A dropped picture does not end the recording; only kStopped does.
  if (recorder_.Submit(store, tickTime) != SubmitResult::kStopped) return std::nullopt;
  return recorder_.Stop(tickTime);
}

int64_t RecordingControl::ElapsedMs(Clock::time_point now) const {
  if (!recorder_.recording()) return 0;
  // Counts from StartRecording, whereas the clip's own time begins at its first picture.
  return std::chrono::duration_cast<std::chrono::milliseconds>(now - recordingSince_).count();
}

std::string FormatElapsed(int64_t ms) {
  // Whole seconds, rounded down, with negative times shown as 0. For example 3723000 ms gives 3723
  // s: 1 hour, 62 % 60 = 2 minutes and 3 seconds, "1:02:03".
  const int64_t s = ms < 0 ? 0 : ms / 1000;
  char text[32];
  if (s >= 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(s / 3600),
                  static_cast<long long>(s / 60 % 60), static_cast<long long>(s % 60));
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(s / 60),
                  static_cast<long long>(s % 60));
  }
  return text;
}

}  // namespace lumiflic
