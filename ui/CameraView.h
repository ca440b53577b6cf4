#pragma once

#include <cstdint>
#include <string>

#include <wx/timer.h>
#include <wx/window.h>

#include "capture/camera_connection.h"
#include "effects/keys.h"
#include "pipeline/effect_state.h"
#include "pipeline/frame_store.h"
#include "ui/capture_windows.h"
#include "ui/picture_paint.h"
#include "ui/stretched_picture.h"

namespace lumiflic {

// The three records of the running program.
struct ProgramState {
  FrameStore store;
  EffectState effects;
  CameraConnection connection;
};

// The effect key of a toolkit key code: arrows and R, G, B; kNone for others.
EffectKey EffectKeyFor(int wxKeyCode);

}  // namespace lumiflic

// The main frame's one child: it owns the camera connection and the tick timer,
// paints the processed picture with the effect's name and hint, and turns keys
// and menu commands into changes of the effect state.
class CCameraView : public wxWindow,
                    public lumiflic::FrameCycleCalls,
                    public lumiflic::WindowSystem {
 public:
  // Creates the window and opens the camera connection (start-up dialogs included).
  CCameraView(wxWindow* frame, lumiflic::ProgramState& state, lumiflic::DriverSource& drivers,
              std::string dumpPath = {});
  ~CCameraView() override;

  // Handlers, under the names of the messages and commands they take.
  void OnCreate();
  void OnDestroy();
  void OnTimer(wxTimerEvent& event);
  void OnPaint(wxPaintEvent& event);
  void OnEraseBkgnd(wxEraseEvent& event);
  void OnKeyDown(wxKeyEvent& event);
  void OnKeyUp(wxKeyEvent& event);
  void OnSelectEffect(wxCommandEvent& event);
  void OnUpdateSelectEffect(wxUpdateUIEvent& event);
  void OnToggleSeparateWindow(wxCommandEvent& event);
  void OnUpdateSeparateWindow(wxUpdateUIEvent& event);
  void OnSetTickInterval(wxCommandEvent& event);
  void OnSetRegion(wxCommandEvent& event);
  void OnReregisterBase(wxCommandEvent& event);

  // The frame cycle's outward calls.
  void GrabFrame() override;
  void NotifyBaseRegistered() override;
  void RepaintNow() override;

  // The window-system side of the camera connection.
  void SetFrameLargeIcon() override;
  lumiflic::CaptureWindowId CreateCaptureWindow(
      const lumiflic::CaptureWindowParams& params) override;
  bool IsWindow(lumiflic::CaptureWindowId window) override;
  intptr_t SendCaptureRequest(lumiflic::CaptureWindowId window,
                              const lumiflic::CaptureRequest& request) override;
  void DestroyWindow(lumiflic::CaptureWindowId window) override;
  void ShowWindowNoActivate(lumiflic::CaptureWindowId window) override;
  void DisableCloseItem(lumiflic::CaptureWindowId window) override;
  lumiflic::ScreenRect ViewWindowRect() override;
  void MoveFrame(int32_t left, int32_t top, int32_t clientWidth, int32_t clientHeight) override;
  void PostCloseFrame() override;
  void SetTimer(uint32_t id, uint32_t periodMs) override;
  void KillTimer(uint32_t id) override;
  void ShowMessageBox(const std::string& text, lumiflic::MessageBoxStyle style) override;

  lumiflic::CameraContext& Context() { return context_; }
  lumiflic::WxCaptureWindows& CaptureWindows() { return captureWindows_; }
  const wxTimer& TickTimer() const { return timer_; }
  int PaintCount() const { return paintCount_; }
  // The picture rectangle of the last paint, and whether a picture was drawn.
  const lumiflic::PictureRect& LastPicture() const { return lastPicture_; }
  bool LastPaintDrewPicture() const { return lastPaintDrewPicture_; }

 private:
  void DumpOutput();
  wxWindow* MessageParent() const;

  lumiflic::ProgramState& state_;
  lumiflic::WxCaptureWindows captureWindows_;
  lumiflic::CameraContext context_;
  wxTimer timer_;
  lumiflic::StretchedPicture picture_;
  std::string dumpPath_;
  uint32_t tickCount_ = 0;
  int paintCount_ = 0;
  lumiflic::PictureRect lastPicture_;
  bool lastPaintDrewPicture_ = false;
  bool closed_ = false;
};
