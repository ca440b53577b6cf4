#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "pipeline/frame_store.h"
#include "recording/clip_recorder.h"
#include "recording/photo.h"
#include "recording/shutter_sound.h"
#include "recording/user_folders.h"

namespace lumiflic {

// What the window's photo and recording commands do, without the window: where the
// files go, the shutter sound, the hand-over of each tick's picture, and the news
// the window shows. Called from the window's thread only, except `wake`.
class RecordingControl {
 public:
  using Clock = std::chrono::steady_clock;

  // `wake` runs on the photo saver's thread when a photo's result is ready; the
  // window passes it to its own thread and calls TakePhotoResult there.
  RecordingControl(FolderEnvironment env, std::function<void()> wake, ClipSettings settings = {});
  ~RecordingControl();  // finishes a recording in progress
  RecordingControl(const RecordingControl&) = delete;
  RecordingControl& operator=(const RecordingControl&) = delete;

  // Starts saving the store's painted picture in <Pictures>/Lumiflic and plays the
  // shutter sound: true. False with `error` set when there is no picture; false
  // without an error while the previous photo is still being written.
  bool TakePhoto(const FrameStore& store, RecordingError* error);
  // The result of the last photo, once, when it has arrived.
  std::optional<PhotoResult> TakePhotoResult();

  // Records the store's pictures from the next tick on into <Videos>/Lumiflic.
  RecordingError StartRecording(const FrameStore& store, Clock::time_point now);
  // Finishes the file, the last picture lasting until `now`; an empty summary when
  // nothing was recording.
  ClipSummary StopRecording(Clock::time_point now = Clock::now());
  // After each painted tick. When the recording has stopped on a fault, finishes
  // the file and returns its summary (the error says why).
  std::optional<ClipSummary> AfterTick(const FrameStore& store, Clock::time_point tickTime);

  bool recording() const { return recorder_.recording(); }
  bool photoBusy() const { return saver_.busy(); }
  int64_t ElapsedMs(Clock::time_point now) const;

  const FolderEnvironment& environment() const { return env_; }

 private:
  FolderEnvironment env_;
  ClipSettings settings_;
  std::function<void()> wake_;
  ShutterSound sound_;
  std::mutex photoMutex_;
  std::optional<PhotoResult> photoResult_;
  PhotoSaver saver_;
  ClipRecorder recorder_;
  Clock::time_point recordingSince_{};
};

// Elapsed recording time as video programs show it: "0:07", "12:34", "1:02:03".
std::string FormatElapsed(int64_t ms);

}  // namespace lumiflic
