#include "capture/camera_connection.h"

#include <algorithm>

namespace lumiflic {

namespace {

// A request goes only to a live capture window; otherwise it is skipped and
// answers 0.
intptr_t Send(CameraContext& c, CaptureMessage message, uintptr_t wParam = 0, intptr_t lParam = 0) {
  const CaptureWindowId window = c.connection.captureWindow;
  if (!c.windows.IsWindow(window)) return 0;
  return c.windows.SendCaptureRequest(window, CaptureRequest{message, wParam, lParam});
}

intptr_t CallbackParam(CameraContext& c) {
  return reinterpret_cast<intptr_t>(static_cast<CaptureCallback*>(&c));
}

// The driver may not answer: a negative or over-long size reads what fits.
uintptr_t FormatBytesToRead(intptr_t reported) {
  return static_cast<uintptr_t>(std::clamp<intptr_t>(reported, 0, kVideoFormatSize));
}

void EndAsWithoutCamera(CameraContext& c, const char* message) {
  c.windows.ShowMessageBox(message, MessageBoxStyle::kOk);
  c.windows.PostCloseFrame();
}

}  // namespace

intptr_t CameraContext::OnCaptureFrame(CaptureWindowId window, const FrameView& header) {
  return CaptureFrameCallback(*this, window, header);
}

void OpenCameraConnection(CameraContext& c) {
  CameraConnection& conn = c.connection;
  c.windows.SetFrameLargeIcon();
  conn.captureWindow =
      c.windows.CreateCaptureWindow({CaptureLayout::kChild, kProbeWindowTitle, 0, 0, 0, 0});

  for (int index = 0; index < kProbedDriverCount; ++index) {
    if (Send(c, CaptureMessage::kDriverConnect, static_cast<uintptr_t>(index)) != 0) {
      conn.driverIndex = static_cast<int8_t>(index);
      break;
    }
  }
  if (conn.driverIndex == -1) {
    EndAsWithoutCamera(c, kNoCaptureDeviceMessage);
    return;
  }

  // The dialog opens at least once, also for a format that is fine from the start.
  // A user who cancels it on a format we cannot take has no way on: end as without
  // a camera rather than asking forever.
  VideoFormat format{};
  for (;;) {
    const bool confirmed = Send(c, CaptureMessage::kDlgVideoFormat) != 0;
    const uintptr_t size = FormatBytesToRead(Send(c, CaptureMessage::kGetVideoFormat));
    Send(c, CaptureMessage::kGetVideoFormat, size, reinterpret_cast<intptr_t>(&format));
    if (IsAcceptedFormat(format)) break;
    c.windows.ShowMessageBox(kUnsupportedFormatMessage, MessageBoxStyle::kOk);
    if (!confirmed) {
      c.windows.PostCloseFrame();
      return;
    }
  }

  switch (ConfigureFrameStore(c.store, format)) {
    case ConfigureResult::kOk:
      break;
    case ConfigureResult::kBadGeometry:
      EndAsWithoutCamera(c, kFrameSizeMessage);
      return;
    case ConfigureResult::kOutOfMemory:
      EndAsWithoutCamera(c, kOutOfMemoryMessage);
      return;
  }

  c.windows.ShowMessageBox(kBaseShotMessage, MessageBoxStyle::kOkInformation);
  RebuildCaptureWindow(c);
  c.effects.mode = EffectMode::kPlain;
}

void RebuildCaptureWindow(CameraContext& c) {
  CameraConnection& conn = c.connection;
  const ScreenRect view = c.windows.ViewWindowRect();
  StopTickTimer(c);

  Send(c, CaptureMessage::kSetCallbackFrame, 0, 0);
  Send(c, CaptureMessage::kDriverDisconnect);
  c.windows.DestroyWindow(conn.captureWindow);

  // The driver that answered the probe, whatever its index; -1 (no camera) reaches
  // no driver.
  const auto driver = static_cast<uintptr_t>(static_cast<intptr_t>(conn.driverIndex));
  const int32_t width = c.store.width;
  const int32_t height = c.store.height;
  if (conn.separateWindow != 0) {
    conn.captureWindow = c.windows.CreateCaptureWindow(
        {CaptureLayout::kSeparate, kSeparateWindowTitle, view.left + kSeparateWindowOffsetX,
         view.top, width + 6, height + 32});
    Send(c, CaptureMessage::kDriverConnect, driver);
    Send(c, CaptureMessage::kSetCallbackFrame, 0, CallbackParam(c));
    c.windows.ShowWindowNoActivate(conn.captureWindow);
    Send(c, CaptureMessage::kSetScale, 1);
    c.windows.DisableCloseItem(conn.captureWindow);
  } else {
    conn.captureWindow = c.windows.CreateCaptureWindow({CaptureLayout::kChild, "", 0, 0, 0, 0});
    Send(c, CaptureMessage::kDriverConnect, driver);
    Send(c, CaptureMessage::kSetCallbackFrame, 0, CallbackParam(c));
  }

  c.windows.MoveFrame(view.left, view.top, width + 2, height + 27);
  StartTickTimer(c);
}

void ToggleSeparateWindow(CameraContext& c) {
  c.connection.separateWindow = c.connection.separateWindow == 0 ? 1 : 0;
  RebuildCaptureWindow(c);
}

void GrabFrame(CameraContext& c) {
  Send(c, CaptureMessage::kGrabFrame);
}

intptr_t CaptureFrameCallback(CameraContext& c, CaptureWindowId, const FrameView& header) {
  OnFrameArrived(c.store, header.data, header.bufferLength, c.calls);
  return 0;
}

void StartTickTimer(CameraContext& c) {
  c.windows.SetTimer(kTickTimerId, c.connection.tickIntervalMs);
}

void StopTickTimer(CameraContext& c) {
  c.windows.KillTimer(kTickTimerId);
}

void CloseCameraConnection(CameraContext& c) {
  StopTickTimer(c);
  Send(c, CaptureMessage::kSetCallbackFrame, 0, 0);
  Send(c, CaptureMessage::kDriverDisconnect);
  c.windows.DestroyWindow(c.connection.captureWindow);
  c.connection.captureWindow = kNoCaptureWindow;
  ReleaseFrameStore(c.store);
}

}  // namespace lumiflic
