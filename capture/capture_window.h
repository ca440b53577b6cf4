#pragma once

#include <cstdint>
#include <memory>

#include "capture/capture_driver.h"
#include "capture/capture_messages.h"

namespace lumiflic {

// The frame callback a capture window calls, with its own id, inside a grab.
class CaptureCallback {
 public:
  virtual intptr_t OnCaptureFrame(CaptureWindowId window, const FrameView& header) = 0;

 protected:
  ~CaptureCallback() = default;
};

// What a capture window needs from the window system it lives in: the driver's
// format dialog and, for the visible layout, the display of each grabbed frame.
class CaptureWindowUi {
 public:
  // Runs the driver's own format dialog; true when the user confirmed it.
  virtual bool ShowFormatDialog(CaptureDriver& driver) = 0;
  // Shows a grabbed frame, unprocessed; `scale` stretches it to the client area.
  virtual void ShowFrame(const VideoFormat& format, const FrameView& frame, bool scale) = 0;

 protected:
  ~CaptureWindowUi() = default;
};

// The capture window's own working, without any window: it keeps the connected
// driver and the frame callback and answers the requests.
class CaptureWindowCore final : private FrameReceiver {
 public:
  CaptureWindowCore(CaptureWindowId id, DriverSource& drivers, CaptureWindowUi& ui);
  ~CaptureWindowCore();
  CaptureWindowCore(const CaptureWindowCore&) = delete;
  CaptureWindowCore& operator=(const CaptureWindowCore&) = delete;

  intptr_t Handle(const CaptureRequest& request);

  CaptureWindowId id() const { return id_; }
  CaptureDriver* driver() const { return driver_.get(); }
  bool scale() const { return scale_; }

 private:
  void OnFrame(const FrameView& header) override;
  void DisconnectDriver();

  CaptureWindowId id_;
  DriverSource& drivers_;
  CaptureWindowUi& ui_;
  std::unique_ptr<CaptureDriver> driver_;
  CaptureCallback* callback_ = nullptr;
  bool scale_ = false;
};

}  // namespace lumiflic
