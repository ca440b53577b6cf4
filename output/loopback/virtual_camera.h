#pragma once

#include <optional>
#include <string>

#include "output/loopback/loopback_writer.h"
#include "pipeline/frame_store.h"

namespace lumiflic {

// The window's virtual camera command: a loopback session that follows the frame
// store. It sends `output` after every tick, starts again when the picture size
// changes, and turns itself off on a fault, which it reports once.
class VirtualCamera {
 public:
  // The rate readers are told, whatever the tick interval: the latest picture is
  // repeated between ticks.
  static constexpr int kFramesPerSecond = 30;

  explicit VirtualCamera(LoopbackSyscalls& calls) : calls_(calls), writer_(calls) {}

  // Turns the output on to `device`, or to the first loopback device when it is
  // empty. On failure it stays off and the fault says why (kNoDevice with an empty
  // path: there is no loopback device at all).
  std::optional<LoopbackFault> TurnOn(const std::string& device, const FrameStore& store);
  void TurnOff();
  bool On() const { return on_; }
  // The device in use (or last used).
  const std::string& Path() const { return writer_.Path(); }

  // After a tick: hands over the store's painted picture. When the session has
  // ended on its own (the device went away, a write failed) or cannot follow a new
  // picture size, the output is off and the fault is returned, once.
  std::optional<LoopbackFault> AfterTick(const FrameStore& store);

 private:
  LoopbackSyscalls& calls_;
  LoopbackWriter writer_;
  std::string requested_;
  bool on_ = false;
};

}  // namespace lumiflic
