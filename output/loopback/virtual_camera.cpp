#include "output/loopback/virtual_camera.h"

namespace lumiflic {

std::optional<LoopbackFault> VirtualCamera::TurnOn(const std::string& device,
                                                   const FrameStore& store) {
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
  if (!writer_.Start(path, store.width, store.height, kFramesPerSecond)) {
    auto fault = writer_.Fault();
    writer_.Stop();
    return fault;
  }
  on_ = true;
  return std::nullopt;
}

void VirtualCamera::TurnOff() {
  writer_.Stop();
  on_ = false;
}

std::optional<LoopbackFault> VirtualCamera::AfterTick(const FrameStore& store) {
  if (!on_) return std::nullopt;
  if (auto fault = writer_.Fault()) {
    TurnOff();
    return fault;
  }
  if (!store.configured()) return std::nullopt;
  if (!writer_.Submit(store.output.data(), store.width, store.height)) {
    // Another picture size: a new session on the same device.
    const std::string path = writer_.Path();
    writer_.Stop();
    if (!writer_.Start(path, store.width, store.height, kFramesPerSecond)) {
      auto fault = writer_.Fault();
      TurnOff();
      return fault;
    }
    writer_.Submit(store.output.data(), store.width, store.height);
  }
  return std::nullopt;
}

}  // namespace lumiflic
