#include "capture/camera_connection.h"

namespace lumiflic {

std::unique_ptr<CaptureDriver> ProbeDrivers(DriverSource& drivers) {
  for (int index = 0;; ++index) {
    std::unique_ptr<CaptureDriver> driver = drivers.DriverAt(index);
    if (!driver) return nullptr;
    if (driver->Connect()) return driver;
  }
}

CameraConnection::CameraConnection(FrameStore& store, EffectState& effects, FrameCycleCalls& calls,
                                   TickTimer& timer)
    : store_(store), effects_(effects), calls_(calls), timer_(timer) {}

CameraConnection::~CameraConnection() {
  Close();
}

OpenOutcome CameraConnection::OpenFirstCamera(DriverSource& drivers, CameraPrompter& prompter) {
  std::unique_ptr<CaptureDriver> driver = ProbeDrivers(drivers);
  if (!driver) return OpenOutcome::kNoCamera;
  return Open(std::move(driver), prompter);
}

OpenOutcome CameraConnection::Open(std::unique_ptr<CaptureDriver> driver,
                                   CameraPrompter& prompter) {
  Close();
  // The dialog opens at least once, also for a format that is fine from the start.
  // A user who cancels it on a format we cannot take has no way on: the start-up
  // ends rather than asking forever.
  VideoFormat format{};
  for (;;) {
    const bool confirmed = prompter.ChooseFormat(*driver);
    format = driver->CurrentFormat();
    if (IsAcceptedFormat(format)) break;
    prompter.TellUnsupportedFormat();
    if (!confirmed) {
      driver->Disconnect();
      return OpenOutcome::kFormatRefused;
    }
  }

  switch (ConfigureFrameStore(store_, format)) {
    case ConfigureResult::kOk:
      break;
    case ConfigureResult::kBadGeometry:
      driver->Disconnect();
      return OpenOutcome::kFrameSizeUnsupported;
    case ConfigureResult::kOutOfMemory:
      driver->Disconnect();
      return OpenOutcome::kOutOfMemory;
  }

  driver_ = std::move(driver);
  prompter.PromptBaseShot();
  StartTickTimer();
  effects_.mode = EffectMode::kPlain;
  return OpenOutcome::kRunning;
}

void CameraConnection::Close() {
  if (!driver_) return;
  StopTickTimer();
  driver_->Disconnect();
  driver_.reset();
  ReleaseFrameStore(store_);
}

bool CameraConnection::GrabFrame() {
  return driver_ && driver_->GrabFrame(*this);
}

void CameraConnection::OnFrame(const FrameView& frame) {
  // The capture buffer's length, not the bytes used: a short frame keeps the rest
  // of the previous picture.
  OnFrameArrived(store_, frame.data, frame.bufferLength, calls_,
                 frame.topDown ? RowOrder::kTopDown : RowOrder::kBottomUp);
}

void CameraConnection::StartTickTimer() {
  if (driver_) timer_.Start(tickIntervalMs);
}

void CameraConnection::StopTickTimer() {
  timer_.Stop();
}

}  // namespace lumiflic
