#pragma once

#include <memory>
#include <optional>
#include <string>

#include "background/background_stage.h"
#include "capture/camera_connection.h"
#include "capture/hotplug/node_monitor.h"
#include "output/loopback/virtual_camera.h"
#include "pipeline/effect_state.h"
#include "pipeline/frame_store.h"
#include "pipeline/store_size.h"

namespace lumiflic {

// The records of the running program.
struct ProgramState {
  FrameStore store;
  EffectState effects;
  // The stage after the effect: the background as it is, blurred or replaced.
  BackgroundStage background;
  // --background's value (blur, replace, replace=FILE), taken once the camera runs.
  std::optional<std::string> backgroundOption;
  // 1 once the program ends because it could not do its job (no camera, no format).
  int exitStatus = 0;
  // What the machine can hold, for the camera's picture store (none known: no limit).
  MemoryLimits memoryLimits;
  // Start with the virtual camera on (empty: the first loopback device), and the
  // calls it makes (the kernel's when null).
  std::optional<std::string> virtualCamera;
  LoopbackSyscalls* loopback = nullptr;
  // The pace to start with: the tick interval, or every camera frame.
  uint16_t tickIntervalMs = kDefaultTickIntervalMs;
  bool everyCameraFrame = false;
  // View > Mirror: the window shows the picture mirrored; with `mirrorOutputs` the
  // photos, clips and the virtual camera get it mirrored too (else as the camera sees).
  bool mirror = false;
  bool mirrorOutputs = false;
  // The kernel's news of video nodes coming and going (udev's), or null where there
  // is none: an unplugged camera is then looked for every second.
  std::shared_ptr<NodeMonitor> nodeMonitor;
};

}  // namespace lumiflic
