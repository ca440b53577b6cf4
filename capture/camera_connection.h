#pragma once

#include <cstdint>
#include <memory>

#include "capture/capture_driver.h"
#include "pipeline/effect_state.h"
#include "pipeline/frame_store.h"

namespace lumiflic {

constexpr uint16_t kDefaultTickIntervalMs = 250;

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
};

// The first driver `drivers` offers that connects, trying index 0, 1, 2, ... until
// the source has no more; nullptr when none does.
std::unique_ptr<CaptureDriver> ProbeDrivers(DriverSource& drivers);

// The camera side of the program: it owns the connected driver, sizes the store
// for it, runs the tick timer and puts each grabbed frame into the store. To
// switch cameras: Close, then Open with the new driver.
class CameraConnection final : private FrameReceiver {
 public:
  CameraConnection(FrameStore& store, EffectState& effects, FrameCycleCalls& calls,
                   TickTimer& timer);
  ~CameraConnection();
  CameraConnection(const CameraConnection&) = delete;
  CameraConnection& operator=(const CameraConnection&) = delete;

  // The start-up: the probe, then Open with the driver found.
  OpenOutcome OpenFirstCamera(DriverSource& drivers, CameraPrompter& prompter);

  // With a connected driver, in this order: format negotiation (the dialog at
  // least once), ConfigureFrameStore, the base prompt, the tick timer, mode Plain.
  // On failure the driver is let go.
  OpenOutcome Open(std::unique_ptr<CaptureDriver> driver, CameraPrompter& prompter);

  // Stops the timer, disconnects the driver and releases the store. Nothing
  // happens for a connection that is not open.
  void Close();

  // One frame from the driver into the store; true when one arrived. Without a
  // driver, nothing arrives.
  bool GrabFrame();

  void StartTickTimer();
  void StopTickTimer();

  bool IsOpen() const { return driver_ != nullptr; }
  CaptureDriver* driver() const { return driver_.get(); }

  // The tick period; the interval dialog changes it within 66..65535.
  uint16_t tickIntervalMs = kDefaultTickIntervalMs;

 private:
  void OnFrame(const FrameView& frame) override;

  FrameStore& store_;
  EffectState& effects_;
  FrameCycleCalls& calls_;
  TickTimer& timer_;
  std::unique_ptr<CaptureDriver> driver_;
};

}  // namespace lumiflic
