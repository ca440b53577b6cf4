#include "output/loopback/virtual_camera.h"

#include <algorithm>

namespace lumiflic {

namespace {

int DeclaredRate(uint32_t cameraFps) {
  // 1..1000: a rate the loopback module takes.
  return cameraFps != 0 ? static_cast<int>(std::min<uint32_t>(cameraFps, 1000))
                        : VirtualCamera::kDefaultFramesPerSecond;
}

}  // namespace

std::optional<LoopbackFault> VirtualCamera::TurnOn(const std::string& device,
                                                   const FrameStore& store, uint32_t cameraFps) {
  TurnOff();
  requested_ = device;
  std::string path = device;
  if (path.empty()) {
    const auto found = FindLoopbackDevice(calls_);
    if (!found) {
      LoopbackFault none;
      none.kind = LoopbackFaultKind::kNoDevice;
      return none;
    }
    path = found->path;
  }
  fps_ = DeclaredRate(cameraFps);
  lastCaptureNs_ = 0;
  if (!writer_.Start(path, store.width, store.height, fps_)) {
    auto fault = writer_.Fault();
    writer_.Stop();
    return fault;
  }
  on_ = true;
  // From now on readers see a camera: the picture there is goes out at once, rather
  // than after the next tick (a start-up box may hold the ticks for a while).
  if (store.configured() && store.frameCounter > 0) {
    writer_.Submit(store.output.data(), store.width, store.height);
  }
  return std::nullopt;
}

void VirtualCamera::TurnOff() {
  writer_.Stop();
  on_ = false;
}

std::optional<LoopbackFault> VirtualCamera::AfterTick(const FrameStore& store, uint32_t cameraFps,
                                                      int64_t captureNs) {
  if (!on_) return std::nullopt;
  if (auto fault = writer_.Fault()) {
    TurnOff();
    return fault;
  }
  if (!store.configured()) return std::nullopt;
  if (captureNs != 0 && captureNs == lastCaptureNs_) return std::nullopt;
  lastCaptureNs_ = captureNs;
  const int fps = DeclaredRate(cameraFps);
  if (fps != fps_ || !writer_.Submit(store.output.data(), store.width, store.height, captureNs)) {
    // Another picture size or rate: a new session on the same device.
    const std::string path = writer_.Path();
    writer_.Stop();
    fps_ = fps;
    if (!writer_.Start(path, store.width, store.height, fps_)) {
      auto fault = writer_.Fault();
      TurnOff();
      return fault;
    }
    writer_.Submit(store.output.data(), store.width, store.height, captureNs);
  }
  return std::nullopt;
}

}  // namespace lumiflic
