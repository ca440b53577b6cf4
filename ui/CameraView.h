#pragma once

#include <array>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <wx/frame.h>
#include <wx/timer.h>
#include <wx/window.h>

#include "capture/camera_connection.h"
#include "capture/loopback/virtual_camera.h"
#include "effects/keys.h"
#include "pipeline/effect_state.h"
#include "pipeline/frame_store.h"
#include "ui/picture_paint.h"
#include "ui/prompter.h"
#include "ui/stretched_picture.h"

namespace lumiflic {

// The records of the running program.
struct ProgramState {
  FrameStore store;
  EffectState effects;
  // 1 once the program ends because it could not do its job (no camera, no format).
  int exitStatus = 0;
  // Start with the virtual camera on (empty: the first loopback device), and the
  // calls it makes (the kernel's when null).
  std::optional<std::string> virtualCamera;
  LoopbackSyscalls* loopback = nullptr;
};

// The effect key of a toolkit key code: arrows and R, G, B; kNone for others.
EffectKey EffectKeyFor(int wxKeyCode);

// The separate window "元画像": the camera's picture as it arrived, before any
// effect, stretched to the client area. Only the program closes it.
class SourceWindow final : public wxFrame {
 public:
  SourceWindow(const FrameStore& store, const wxPoint& position, const wxSize& size);
  // Paints the store's `current` now.
  void ShowCurrent();
  int PaintCount() const { return paintCount_; }

 private:
  void OnPaint(wxPaintEvent& event);
  void OnClose(wxCloseEvent& event);

  const FrameStore& store_;
  StretchedPicture picture_;
  int paintCount_ = 0;
};

}  // namespace lumiflic

// The main frame's one child: it owns the camera connection and the tick timer,
// paints the processed picture with the effect's name and hint, and turns keys
// and menu commands into changes of the effect state.
class CCameraView : public wxWindow,
                    public lumiflic::FrameCycleCalls,
                    private lumiflic::CameraPrompter,
                    private lumiflic::TickTimer {
 public:
  // Creates the window and opens the camera connection (start-up dialogs included).
  CCameraView(wxWindow* frame, lumiflic::ProgramState& state, lumiflic::DriverSource& drivers,
              lumiflic::Prompter& prompter, std::string dumpPath = {});
  ~CCameraView() override;

  // Handlers, under the names of the messages and commands they take.
  void OnCreate(lumiflic::DriverSource& drivers);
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
  void OnToggleVirtualCamera(wxCommandEvent& event);
  void OnUpdateVirtualCamera(wxUpdateUIEvent& event);
  void OnSetTickInterval(wxCommandEvent& event);
  void OnSetRegion(wxCommandEvent& event);
  void OnReregisterBase(wxCommandEvent& event);

  // The frame cycle's outward calls.
  void GrabFrame() override;
  void NotifyBaseRegistered() override;
  void RepaintNow() override;

  // Shows or takes down the separate window, then fits the frame to the picture;
  // the ticks pause meanwhile.
  void ToggleSeparateWindow();

  lumiflic::CameraConnection& Connection() { return connection_; }
  const lumiflic::VirtualCamera& VirtualCamera() const { return virtualCamera_; }
  const wxTimer& TickTimer() const { return timer_; }
  // The separate window, or nullptr while it is off.
  lumiflic::SourceWindow* Source() const { return source_; }
  int PaintCount() const { return paintCount_; }
  // The picture rectangle of the last paint, and whether a picture was drawn.
  const lumiflic::PictureRect& LastPicture() const { return lastPicture_; }
  bool LastPaintDrewPicture() const { return lastPaintDrewPicture_; }

 private:
  // The start-up's questions, asked by the connection.
  bool ChooseFormat(lumiflic::CaptureDriver& driver) override;
  void TellUnsupportedFormat() override;
  void PromptBaseShot() override;
  // The tick timer, run by the connection.
  void Start(uint32_t periodMs) override;
  void Stop() override;

  // Gives the main frame the client size for the picture; it stays where it is.
  void FitFrame();
  // Turns the virtual camera on; says why when it cannot be had.
  void TurnOnVirtualCamera(const std::string& device);
  // Tells the user why the start-up ended, then ends the program with status 1.
  void EndWithoutCamera(lumiflic::OpenOutcome outcome);
  int Box(const char* text, long style);
  void DumpOutput();
  wxWindow* MessageParent() const;

  lumiflic::ProgramState& state_;
  lumiflic::Prompter& prompter_;
  wxTimer timer_;
  lumiflic::CameraConnection connection_;
  lumiflic::SourceWindow* source_ = nullptr;
  lumiflic::VirtualCamera virtualCamera_;
  // The device of --virtual-camera=DEVICE; empty: the first loopback device.
  std::string virtualCameraDevice_;
  lumiflic::StretchedPicture picture_;
  std::string dumpPath_;
  uint32_t tickCount_ = 0;
  int paintCount_ = 0;
  lumiflic::PictureRect lastPicture_;
  bool lastPaintDrewPicture_ = false;
  bool closed_ = false;
  // The effects' names and hints in the desktop's language, and where each hint
  // goes, looked up once rather than on every paint.
  std::array<wxString, lumiflic::kEffectModeCount> effectNames_;
  std::array<wxString, lumiflic::kEffectModeCount> effectHints_;
  std::array<int32_t, lumiflic::kEffectModeCount> hintX_{};
};
