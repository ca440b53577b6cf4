/*
 * Carries one camera from its format dialog through running, loss and return, and keeps the frame
 * store and tick source in step with it. Open, Switch and Reformat negotiate a format and then
 * share Install, which sizes the store before it takes the driver and starts ticks. Ticks come
 * from a timer or from the camera's own frame arrivals, and GrabFrame then passes the driver's
 * frame through OnFrame into the store. A lost camera gives up its driver but leaves the store
 * configured, so Resume can carry on in the same format.
 */
#include "capture/camera_connection.h"

namespace lumiflic {

// Tries the drivers in index order and returns the first that connects, already connected. Those
// that fail are noted in refused if the caller gave a list; a null driver marks the end.
std::unique_ptr<CaptureDriver> ProbeDrivers(DriverSource& drivers,
                                            std::vector<CameraRefusal>* refused) {
  for (int index = 0;; ++index) {
    std::unique_ptr<CaptureDriver> driver = drivers.DriverAt(index);
    if (!driver) return nullptr;
    if (driver->Connect()) return driver;
    if (refused != nullptr) refused->push_back({driver->Name(), driver->Problem()});
  }
}

CameraConnection::CameraConnection(FrameStore& store, EffectState& effects, FrameCycleCalls& calls,
                                   TickTimer& timer)
    : store_(store), effects_(effects), calls_(calls), timer_(timer) {}

CameraConnection::~CameraConnection() {
  Close();
}

OpenOutcome CameraConnection::OpenFirstCamera(DriverSource& drivers, CameraPrompter& prompter,
                                              std::vector<CameraRefusal>* refused) {
  std::unique_ptr<CaptureDriver> driver = ProbeDrivers(drivers, refused);
  if (!driver) return OpenOutcome::kNoCamera;
  return Open(std::move(driver), prompter);
}

OpenOutcome CameraConnection::Open(std::unique_ptr<CaptureDriver> driver,
                                   CameraPrompter& prompter) {
  Close();
  VideoFormat format{};
  if (!Negotiate(*driver, prompter, format)) {
    driver->Disconnect();
    return OpenOutcome::kFormatRefused;
  }
  return Install(std::move(driver), format, prompter);
}

// The running camera stays connected until the new one has an accepted format, so a refusal just
// restarts its ticks. Once Close has run there is no way back: if Install then fails, no camera is
// left.
OpenOutcome CameraConnection::Switch(std::unique_ptr<CaptureDriver> driver,
                                     CameraPrompter& prompter) {
  StopTickTimer();
  VideoFormat format{};
  if (!Negotiate(*driver, prompter, format)) {
    driver->Disconnect();
    StartTickTimer();
    return OpenOutcome::kFormatRefused;
  }
  Close();
  return Install(std::move(driver), format, prompter);
}

OpenOutcome CameraConnection::Reformat(CameraPrompter& prompter) {
  if (!driver_) return OpenOutcome::kNoCamera;
  StopTickTimer();
  // Kept so that a cancelled dialog can put the driver back to the format the store is still
  // configured for.
  const DriverFormat before = driver_->CurrentDriverFormat();
  VideoFormat format{};
  if (!Negotiate(*driver_, prompter, format)) {
    driver_->SetFormat(before);
    StartTickTimer();
    return OpenOutcome::kFormatRefused;
  }
  // An unchanged format needs no new store, so the pictures already held survive.
  if (driver_->CurrentDriverFormat() == before) {
    StartTickTimer();
    return OpenOutcome::kRunning;
  }
  std::unique_ptr<CaptureDriver> driver = std::move(driver_);
  ReleaseFrameStore(store_);
  return Install(std::move(driver), format, prompter);
}

// The dialog opens at least once, also for a format that is fine from the start.
// A user who cancels it on a format we cannot take has no way on: the start-up
// ends rather than asking forever.
bool CameraConnection::Negotiate(CaptureDriver& driver, CameraPrompter& prompter,
                                 VideoFormat& format) {
  for (;;) {
    const bool confirmed = prompter.ChooseFormat(driver);
    format = driver.CurrentFormat();
    if (IsAcceptedFormat(format)) return true;
    prompter.TellUnsupportedFormat();
    // Confirming an unsupported format opens the dialog again; only a cancel ends the loop without
    // a format.
    if (!confirmed) return false;
  }
}

OpenOutcome CameraConnection::Install(std::unique_ptr<CaptureDriver> driver,
                                      const VideoFormat& format, CameraPrompter& prompter) {
  // Up to eleven pictures of this size: a size the machine cannot hold is told,
  // rather than left to the kernel's out-of-memory killer once the pictures fill.
  const uint64_t need = FrameStoreBytes(format);
  const MemoryFit fit = CheckMemoryFit(need, memoryLimits);
  if (need != 0 && fit != MemoryFit::kFits) {
    // Records the size, the need and the limit that was exceeded.
    memoryRefusal_ = {
        format.width, format.height, need, fit,
        fit == MemoryFit::kExceedsAddressSpace ? memoryLimits.addressSpace : memoryLimits.physical};
    driver->Disconnect();
    return OpenOutcome::kTooLargeForMemory;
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

  // Taken over only now, so each failure above leaves driver_ empty. It must be set before
  // StartTickTimer, which does nothing without a driver.
  driver_ = std::move(driver);
  prompter.PromptBaseShot();
  StartTickTimer();
  effects_.mode = EffectMode::kPlain;
  return OpenOutcome::kRunning;
}

void CameraConnection::Close() {
  // A lost camera has no driver but still holds the frame store, so that case must go on to the
  // release.
  if (!driver_ && !IsLost()) return;
  StopTickTimer();
  if (driver_) driver_->Disconnect();
  driver_.reset();
  lostIdentity_.clear();
  lostName_.clear();
  ReleaseFrameStore(store_);
}

bool CameraConnection::CheckLost() {
  if (!driver_ || driver_->Problem() != CameraProblem::kGone) return false;
  StopTickTimer();
  lostIdentity_ = driver_->Identity();
  lostName_ = driver_->Name();
  // A camera without an identity is remembered by its name, so the loss does not leave an empty
  // record.
  if (lostIdentity_.empty()) lostIdentity_ = lostName_;
  // Nothing more is asked of a dead device: its descriptor goes now.
  driver_->Disconnect();
  driver_.reset();
  return true;
}

// Takes the driver only if its format equals the one the store was configured for, since the store
// is reused as it is and no dialog opens. A refused driver is disconnected and the camera stays
// lost, so another attempt can follow.
bool CameraConnection::Resume(std::unique_ptr<CaptureDriver> driver) {
  if (!IsLost() || !driver) return false;
  const VideoFormat format = driver->CurrentFormat();
  const VideoFormat& had = store_.captureFormat;
  if (!IsAcceptedFormat(format) || format != had) {
    driver->Disconnect();
    return false;
  }
  driver_ = std::move(driver);
  lostIdentity_.clear();
  lostName_.clear();
  StartTickTimer();
  return true;
}

bool CameraConnection::GrabFrame() {
  return driver_ && driver_->GrabFrame(*this);
}

void CameraConnection::OnFrame(const FrameView& frame) {
  // A capture time of 0 means the frame carries none, so the present time stands in.
  lastCaptureNs_ = frame.captureNs != 0 ? frame.captureNs : MonotonicNowNs();
  // The capture buffer's length, not the bytes used: a short frame keeps the rest
  // of the previous picture.
  store_.framesWhole = frame.whole;
  OnFrameArrived(store_, frame.data, frame.bufferLength, calls_,
                 frame.topDown ? RowOrder::kTopDown : RowOrder::kBottomUp);
}

// Only asks for a tick; the frame itself is fetched later through GrabFrame.
void CameraConnection::FrameReady() {
  timer_.TickSoon();
}

// Also called while ticking, to change the source: each branch turns the other source off, so a
// picture is not driven by both.
void CameraConnection::StartTickTimer() {
  if (!driver_) return;
  ticking_ = true;
  if (FollowsCamera()) {
    timer_.Stop();
    driver_->SetFrameArrival(this);
  } else {
    driver_->SetFrameArrival(nullptr);
    timer_.Start(tickIntervalMs);
  }
}

void CameraConnection::StopTickTimer() {
  ticking_ = false;
  timer_.Stop();
  if (driver_) driver_->SetFrameArrival(nullptr);
}

void CameraConnection::SetEveryCameraFrame(bool everyFrame) {
  everyCameraFrame_ = everyFrame;
  // While ticks are stopped, as during a format dialog, the setting is only stored; the next
  // StartTickTimer applies it.
  if (ticking_) StartTickTimer();
}

void CameraConnection::SetOutputsOn(bool on) {
  if (on == outputsOn_) return;
  outputsOn_ = on;
  if (ticking_) StartTickTimer();
}

// A driver that does not deliver on its own stays on the timer, whatever the two settings say.
bool CameraConnection::FollowsCamera() const {
  return driver_ && driver_->DeliversOnItsOwn() && (everyCameraFrame_ || outputsOn_);
}

uint32_t CameraConnection::CameraFps() const {
  return driver_ ? FramesPerSecond(driver_->CurrentDriverFormat()) : 0;
}

}  // namespace lumiflic
