/*
 * Answers the numbered requests of one capture window by passing them to the driver it owns.
 * During a grab the driver calls back into OnFrame before Handle returns, and from there the frame
 * goes first to the callback and then to the display. Requests that need a driver answer 0 until a
 * connect has succeeded.
 */
#include "capture/capture_window.h"

#include <algorithm>
#include <cstring>

namespace lumiflic {

CaptureWindowCore::CaptureWindowCore(CaptureWindowId id, DriverSource& drivers, CaptureWindowUi& ui)
    : id_(id), drivers_(drivers), ui_(ui) {}

CaptureWindowCore::~CaptureWindowCore() {
  DisconnectDriver();
}

void CaptureWindowCore::DisconnectDriver() {
  if (driver_) driver_->Disconnect();
  driver_.reset();
}

intptr_t CaptureWindowCore::Handle(const CaptureRequest& request) {
  switch (request.message) {
    case CaptureMessage::kSetCallbackFrame:
      // The callback is not owned and stays set across driver changes, so it must live until it is
      // replaced or removed with lParam 0.
      callback_ = reinterpret_cast<CaptureCallback*>(request.lParam);
      return 1;
    case CaptureMessage::kDriverConnect: {
      // The old driver goes first, even when the index is above 9 or the new driver does not
      // connect; a failed connect thus leaves no driver.
      DisconnectDriver();
      if (request.wParam > 9) return 0;
      driver_ = drivers_.DriverAt(static_cast<int>(request.wParam));
      if (!driver_ || !driver_->Connect()) {
        driver_.reset();
        return 0;
      }
      return 1;
    }
    case CaptureMessage::kDriverDisconnect:
      DisconnectDriver();
      return 1;
    case CaptureMessage::kDlgVideoFormat:
      if (!driver_) return 0;
      return ui_.ShowFormatDialog(*driver_) ? 1 : 0;
    case CaptureMessage::kGetVideoFormat: {
      if (!driver_) return 0;
      if (request.lParam == 0) return kVideoFormatSize;
      // The record holds 44 bytes; a larger size is cut to it.
      const VideoFormat format = driver_->CurrentFormat();
      const size_t n = std::min<size_t>(request.wParam, kVideoFormatSize);
      std::memcpy(reinterpret_cast<void*>(request.lParam), &format, n);
      return static_cast<intptr_t>(n);
    }
    case CaptureMessage::kSetScale:
      scale_ = request.wParam != 0;
      return 1;
    case CaptureMessage::kGrabFrame:
      if (!driver_) return 0;
      return driver_->GrabFrame(*this) ? 1 : 0;
  }
  return 0;
}

void CaptureWindowCore::OnFrame(const FrameView& header) {
  if (callback_ != nullptr) callback_->OnCaptureFrame(id_, header);
  if (driver_) ui_.ShowFrame(driver_->CurrentFormat(), header, scale_);
}

}  // namespace lumiflic
