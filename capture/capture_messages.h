#pragma once

#include <cstdint>
#include <string_view>

namespace lumiflic {

// The requests a capture window takes, numbered as the capture-window messages
// (WM_USER + n). The numbers are the requests' identities: the connection sends
// them and the tests record them.
enum class CaptureMessage : uint32_t {
  kSetCallbackFrame = 1029,  // lParam: a CaptureCallback*, or 0 to remove it
  kDriverConnect = 1034,     // wParam: driver index; answers non-zero when connected
  kDriverDisconnect = 1035,
  kDlgVideoFormat = 1065,  // the driver's format dialog; answers non-zero unless cancelled
  kGetVideoFormat = 1068,  // 0,0: the format's size; n, VideoFormat*: reads up to n bytes
  kSetScale = 1077,        // wParam 1: stretch each shown frame to the client area
  kGrabFrame = 1084,       // one frame; the callback runs before the request returns
};

struct CaptureMessageInfo {
  CaptureMessage message;
  std::string_view name;
};

inline constexpr CaptureMessageInfo kCaptureMessages[] = {
    {CaptureMessage::kSetCallbackFrame, "WM_CAP_SET_CALLBACK_FRAME"},
    {CaptureMessage::kDriverConnect, "WM_CAP_DRIVER_CONNECT"},
    {CaptureMessage::kDriverDisconnect, "WM_CAP_DRIVER_DISCONNECT"},
    {CaptureMessage::kDlgVideoFormat, "WM_CAP_DLG_VIDEOFORMAT"},
    {CaptureMessage::kGetVideoFormat, "WM_CAP_GET_VIDEOFORMAT"},
    {CaptureMessage::kSetScale, "WM_CAP_SET_SCALE"},
    {CaptureMessage::kGrabFrame, "WM_CAP_GRAB_FRAME"},
};

constexpr std::string_view CaptureMessageName(CaptureMessage message) {
  for (const auto& info : kCaptureMessages) {
    if (info.message == message) return info.name;
  }
  return "WM_CAP_?";
}

// One request as sent: message, wParam, lParam.
struct CaptureRequest {
  CaptureMessage message;
  uintptr_t wParam = 0;
  intptr_t lParam = 0;
};

// A capture window as the window system names it; 0 is no window.
using CaptureWindowId = uint32_t;
constexpr CaptureWindowId kNoCaptureWindow = 0;

}  // namespace lumiflic
