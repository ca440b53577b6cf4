#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "capture/capture_driver.h"
#include "pipeline/effect_state.h"
#include "pipeline/frame_store.h"
#include "pipeline/store_size.h"
#include "pipeline/tick_interval.h"

namespace lumiflic {

// What the start-up asks of the user, in the order it asks.
class CameraPrompter {
 public:
  // The driver's own format dialog; true when the user confirmed it.
  virtual bool ChooseFormat(CaptureDriver& driver) = 0;
  // The format read back is neither 24-bit RGB nor YUY2; the dialog comes again.
  virtual void TellUnsupportedFormat() = 0;
  // The scene is to be cleared before the base picture is taken.
  virtual void PromptBaseShot() = 0;

 protected:
  ~CameraPrompter() = default;
};

// The tick timer of the view: one tick every period until stopped.
class TickTimer {
 public:
  // Starts, or restarts, with this period.
  virtual void Start(uint32_t periodMs) = 0;
  virtual void Stop() = 0;
  // One tick as soon as the user-interface thread is free: the camera has a new
  // frame. Called from the camera's thread; never waits.
  virtual void TickSoon() = 0;

 protected:
  ~TickTimer() = default;
};

// How a start-up ended. Anything but kRunning leaves the store unconfigured and
// the timer stopped; the view tells the user and ends the program.
enum class OpenOutcome {
  kRunning,
  kNoCamera,              // no driver connected
  kFormatRefused,         // the dialog was cancelled on a format that cannot be taken
  kFrameSizeUnsupported,  // outside 1..65535, or rows top-down
  kOutOfMemory,           // the store's pictures could not be allocated
  kTooLargeForMemory,     // the store's pictures would not fit what the machine can hold
};

// A camera size the machine cannot hold: the picture size, the bytes the store would
// need, and the limit it would pass.
struct MemoryRefusal {
  int32_t width = 0;
  int32_t height = 0;
  uint64_t need = 0;
  MemoryFit fit = MemoryFit::kFits;
  uint64_t limit = 0;  // physical memory or free address space, as `fit` says
};

// A camera that did not connect, and why.
struct CameraRefusal {
  std::string name;
  CameraProblem problem = CameraProblem::kNone;
};

// The first driver `drivers` offers that connects, trying index 0, 1, 2, ... until
// the source has no more; nullptr when none does. Those tried before it that did
// not connect are added to `refused`.
std::unique_ptr<CaptureDriver> ProbeDrivers(DriverSource& drivers,
                                            std::vector<CameraRefusal>* refused = nullptr);

// The camera side of the program: it owns the connected driver, sizes the store
// for it, runs the tick timer and puts each grabbed frame into the store. To
// switch cameras: Close, then Open with the new driver.
//
// The ticks come at one of two paces: the interval's timer, or one for each new
// camera frame (a camera that delivers on its own wakes the tick; when the user
// interface falls behind, older frames are dropped, never queued). They follow the
// camera when the user chose so, and always while an output (the virtual camera, a
// recording) is on.
class CameraConnection final : private FrameReceiver, private FrameArrival {
 public:
  CameraConnection(FrameStore& store, EffectState& effects, FrameCycleCalls& calls,
                   TickTimer& timer);
  ~CameraConnection();
  CameraConnection(const CameraConnection&) = delete;
  CameraConnection& operator=(const CameraConnection&) = delete;

  // The start-up: the probe, then Open with the driver found. Cameras that did
  // not connect before it are in `refused`.
  OpenOutcome OpenFirstCamera(DriverSource& drivers, CameraPrompter& prompter,
                              std::vector<CameraRefusal>* refused = nullptr);

  // With a connected driver, in this order: format negotiation (the dialog at
  // least once), ConfigureFrameStore, the base prompt, the tick timer, mode Plain.
  // On failure the driver is let go.
  OpenOutcome Open(std::unique_ptr<CaptureDriver> driver, CameraPrompter& prompter);

  // Another camera, connected: its format is negotiated while the current one
  // waits (its ticks stopped). Only once that succeeded is the current camera let
  // go and the store configured for the new one; otherwise the current camera
  // runs on and the new driver is let go.
  OpenOutcome Switch(std::unique_ptr<CaptureDriver> driver, CameraPrompter& prompter);

  // The running camera's format dialog again: a new size or format is taken without
  // a restart, the store configured for it and the base registered again, as at start.
  // The same format, or the dialog given up, leaves everything running as it was
  // (kFormatRefused when the dialog ended on a format that cannot be taken: the one
  // before is set again).
  OpenOutcome Reformat(CameraPrompter& prompter);

  // Stops the timer, disconnects the driver and releases the store. Nothing
  // happens for a connection that is neither open nor lost.
  void Close();

  // After a grab: whether the camera has just gone (unplugged). It is then let
  // go at once and the ticks stop; the store keeps the last picture and the base
  // for the camera's return.
  bool CheckLost();
  bool IsLost() const { return !lostIdentity_.empty(); }
  const std::string& LostIdentity() const { return lostIdentity_; }
  const std::string& LostName() const { return lostName_; }
  // The lost camera back, connected: it takes up where it was, without a prompt,
  // when it delivers pictures the store is configured for. False otherwise (the
  // driver is let go and the connection stays lost).
  bool Resume(std::unique_ptr<CaptureDriver> driver);

  // One frame from the driver into the store; true when one arrived. Without a
  // driver, nothing arrives.
  bool GrabFrame();

  void StartTickTimer();
  void StopTickTimer();

  // The user's choice of pace, and whether an output is on; either change takes
  // effect at once when the ticks run.
  void SetEveryCameraFrame(bool everyFrame);
  void SetOutputsOn(bool on);
  bool EveryCameraFrame() const { return everyCameraFrame_; }
  // Whether the ticks follow the camera now (a camera without a pace of its own
  // always ticks by the timer).
  bool FollowsCamera() const;
  // The current camera's frame rate, whole frames a second; 0 when it does not say.
  uint32_t CameraFps() const;
  // When the camera captured the frame the last grab delivered (steady_clock, ns).
  int64_t LastCaptureNs() const { return lastCaptureNs_; }

  bool IsOpen() const { return driver_ != nullptr; }
  CaptureDriver* driver() const { return driver_.get(); }

  // What the last kTooLargeForMemory refused.
  const MemoryRefusal& LastMemoryRefusal() const { return memoryRefusal_; }

  // The tick period; the interval dialog changes it within 66..65535.
  uint16_t tickIntervalMs = kDefaultTickIntervalMs;
  // What the machine can hold: a camera size whose store would not fit is refused
  // before anything is allocated (no limit known: nothing is refused).
  MemoryLimits memoryLimits;

 private:
  void OnFrame(const FrameView& frame) override;
  void FrameReady() override;
  // The dialog, at least once, until the format can be taken or the user gives up.
  bool Negotiate(CaptureDriver& driver, CameraPrompter& prompter, VideoFormat& format);
  // Configures the store for `format` and starts `driver` running.
  OpenOutcome Install(std::unique_ptr<CaptureDriver> driver, const VideoFormat& format,
                      CameraPrompter& prompter);

  FrameStore& store_;
  EffectState& effects_;
  FrameCycleCalls& calls_;
  TickTimer& timer_;
  std::unique_ptr<CaptureDriver> driver_;
  std::string lostIdentity_;  // the camera that went, while it is away
  std::string lostName_;
  MemoryRefusal memoryRefusal_;
  bool everyCameraFrame_ = false;
  bool outputsOn_ = false;
  bool ticking_ = false;
  int64_t lastCaptureNs_ = 0;
};

}  // namespace lumiflic
