#pragma once

#include <cstdint>

#include "capture/capture_window.h"
#include "capture/window_system.h"
#include "pipeline/effect_state.h"
#include "pipeline/frame_store.h"

namespace lumiflic {

constexpr uint32_t kTickTimerId = 1;
constexpr int kProbedDriverCount = 10;
constexpr uint16_t kDefaultTickIntervalMs = 250;

// The separate window sits this far right of the view's left edge.
constexpr int32_t kSeparateWindowOffsetX = 280;

inline constexpr const char* kProbeWindowTitle = "Capture Window";
inline constexpr const char* kSeparateWindowTitle = "元画像";

inline constexpr const char* kNoCaptureDeviceMessage =
    "キャプチャデバイスが検出できませんでした。\nアプリケーションを終了します。";
inline constexpr const char* kUnsupportedFormatMessage = "24bit RGB及びYUY2にしか対応していません";
inline constexpr const char* kBaseShotMessage =
    "ベース画像を撮影します。\nカメラの視界に人や動くものが入らないようにしてから、"
    "OKをクリックしてください。";
inline constexpr const char* kFrameSizeMessage =
    "カメラの画像サイズに対応していません。\nアプリケーションを終了します。";
inline constexpr const char* kOutOfMemoryMessage =
    "画像用のメモリを確保できませんでした。\nアプリケーションを終了します。";

// The one record of the camera connection.
struct CameraConnection {
  CaptureWindowId captureWindow = kNoCaptureWindow;
  int8_t driverIndex = -1;  // the first driver index that answered the probe
  int32_t separateWindow = 0;
  uint16_t tickIntervalMs = kDefaultTickIntervalMs;
};

// What the connection's operations work on: its own record, the records it fills
// and the window system it reaches. It is also the frame callback the capture
// windows are given.
struct CameraContext final : CaptureCallback {
  CameraContext(CameraConnection& connection, FrameStore& store, EffectState& effects,
                WindowSystem& windows, FrameCycleCalls& calls)
      : connection(connection), store(store), effects(effects), windows(windows), calls(calls) {}

  intptr_t OnCaptureFrame(CaptureWindowId window, const FrameView& header) override;

  CameraConnection& connection;
  FrameStore& store;
  EffectState& effects;
  WindowSystem& windows;
  FrameCycleCalls& calls;  // the frame arrival's notice
};

// Start-up: icon, probe of drivers 0..9, format negotiation, store, base prompt,
// capture window, tick timer. With no camera, an unsupported format the user
// gives up on, or a store that cannot be set up, the user is told and the frame
// asked to close; the timer then never starts.
void OpenCameraConnection(CameraContext& c);

// Takes down the capture window and builds it again for `separateWindow`,
// connecting `driverIndex`, then fits the frame to the picture. The tick timer is
// stopped meanwhile.
void RebuildCaptureWindow(CameraContext& c);

void ToggleSeparateWindow(CameraContext& c);

// One grab; the frame, if any, has arrived in the store when this returns.
void GrabFrame(CameraContext& c);

// Hands the frame to the store with the capture buffer's length; answers 0.
intptr_t CaptureFrameCallback(CameraContext& c, CaptureWindowId window, const FrameView& header);

void StartTickTimer(CameraContext& c);
void StopTickTimer(CameraContext& c);

// Teardown: timer, callback, driver, capture window, store.
void CloseCameraConnection(CameraContext& c);

}  // namespace lumiflic
