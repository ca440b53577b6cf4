#pragma once

#include <optional>
#include <string>

#include "output/loopback/loopback_writer.h"
#include "pipeline/frame_store.h"

namespace lumiflic {

// The window's virtual camera command: a loopback session that follows the frame
// store. It sends `output` after every tick that brought a new camera frame, at the
// camera's own rate, starts again when the picture size or the rate changes, and
// turns itself off on a fault, which it reports once.
class VirtualCamera {
 public:
  // The rate readers are told when the camera does not say its own.
  static constexpr int kDefaultFramesPerSecond = 30;

  explicit VirtualCamera(LoopbackSyscalls& calls) : calls_(calls), writer_(calls) {}

  // Turns the output on to `device`, or to the first loopback device when it is
  // empty, and sends the store's painted picture when a tick has painted one. On failure it stays
  // off and the fault says why (kNoDevice with an empty path: there is no loopback device at all).
  // `cameraFps` is the rate declared to readers (0: the default).
  std::optional<LoopbackFault> TurnOn(const std::string& device, const FrameStore& store,
                                      uint32_t cameraFps = 0);
  void TurnOff();
  bool On() const { return on_; }
  // The device in use (or last used).
  const std::string& Path() const { return writer_.Path(); }
  // The rate the session declares.
  int FramesPerSecond() const { return fps_; }
  LoopbackWriter& writer() { return writer_; }

  // After a tick: hands over the store's painted picture of the camera frame
  // captured at `captureNs`; a tick without a new frame (the same capture time)
  // sends nothing, so each picture goes out once. When the session has ended on
  // its own (the device went away, a write failed) or cannot follow a new picture
  // size or rate, the output is off and the fault is returned, once.
  std::optional<LoopbackFault> AfterTick(const FrameStore& store, uint32_t cameraFps = 0,
                                         int64_t captureNs = 0);

 private:
  LoopbackSyscalls& calls_;
  LoopbackWriter writer_;
  std::string requested_;
  bool on_ = false;
  int fps_ = kDefaultFramesPerSecond;
  int64_t lastCaptureNs_ = 0;
};

}  // namespace lumiflic
