#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/timer.h>
#include <wx/window.h>

#include "capture/camera_choices.h"
#include "capture/camera_connection.h"
#include "effects/keys.h"
#include "output/loopback/virtual_camera.h"
#include "pipeline/effect_state.h"
#include "pipeline/frame_store.h"
#include "recording/recording_control.h"
#include "ui/app/header_layout.h"
#include "ui/app/picture_paint.h"
#include "ui/app/prompter.h"
#include "ui/app/stretched_picture.h"

namespace lumiflic {

// The records of the running program.
struct ProgramState {
  FrameStore store;
  EffectState effects;
  // 1 once the program ends because it could not do its job (no camera, no format).
  int exitStatus = 0;
  // What the machine can hold, for the camera's picture store (none known: no limit).
  MemoryLimits memoryLimits;
  // Start with the virtual camera on (empty: the first loopback device), and the
  // calls it makes (the kernel's when null).
  std::optional<std::string> virtualCamera;
  LoopbackSyscalls* loopback = nullptr;
};

// The effect key of a toolkit key code: arrows and R, G, B; kNone for others.
EffectKey EffectKeyFor(int wxKeyCode);

// How long the photo's flash and the saved file's name stay.
inline constexpr int kFlashMs = 120;
inline constexpr int kNoticeMs = 4000;

// A one-shot or periodic timer that calls a function, outside the view's event
// routing (whose timer handler is the tick).
class CallbackTimer final : public wxTimer {
 public:
  explicit CallbackTimer(std::function<void()> call) : call_(std::move(call)) {}
  void Notify() override { call_(); }

 private:
  std::function<void()> call_;
};

// The separate window "元画像": the camera's picture as it arrived, before any
// effect, stretched to the client area. Its close button calls `onCloseButton`, which
// takes it down as the menu command does.
class SourceWindow final : public wxFrame {
 public:
  SourceWindow(const FrameStore& store, const wxPoint& position, const wxSize& size,
               std::function<void()> onCloseButton = {});
  // Paints the store's `current` now.
  void ShowCurrent();
  int PaintCount() const { return paintCount_; }

 private:
  void OnPaint(wxPaintEvent& event);
  void OnClose(wxCloseEvent& event);

  const FrameStore& store_;
  std::function<void()> onCloseButton_;
  StretchedPicture picture_;
  int paintCount_ = 0;
};

// The main frame's one child: it owns the camera connection and the tick timer,
// paints the processed picture with the effect's name and hint, and turns keys
// and menu commands into changes of the effect state.
class CameraView : public wxWindow,
                   public lumiflic::FrameCycleCalls,
                   private lumiflic::CameraPrompter,
                   private lumiflic::TickTimer {
 public:
  // Creates the window and opens the camera connection (start-up dialogs included).
  CameraView(wxWindow* frame, lumiflic::ProgramState& state, lumiflic::DriverSource& drivers,
             lumiflic::Prompter& prompter, std::string dumpPath = {});
  ~CameraView() override;

  // Handlers, under the names of the messages and commands they take.
  void OnCreate(lumiflic::DriverSource& drivers);
  void OnDestroy();
  void OnTimer(wxTimerEvent& event);
  void OnPaint(wxPaintEvent& event);
  void OnEraseBackground(wxEraseEvent& event);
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
  void OnChooseCamera(wxCommandEvent& event);
  // While the camera is unplugged: looks for it again.
  void OnReturnTimer(wxTimerEvent& event);

  // The camera menu: every camera there is now, the current one checked.
  void FillCameraMenu(wxMenu& menu);
  // Switches to the camera of the last list at `index`; false when it stays on
  // the camera it had (the new one would not open, or its dialog was given up).
  bool SwitchCamera(size_t index);
  lumiflic::CameraChoices& Cameras() { return choices_; }
  const wxTimer& ReturnTimer() const { return returnTimer_; }
  // Whether the last paint marked the picture as that of an unplugged camera.
  bool LastPaintMarkedUnplugged() const { return lastPaintMarkedUnplugged_; }

  // How often an unplugged camera is looked for.
  static constexpr int kReturnPollMs = 1000;
  void OnTakePhoto(wxCommandEvent& event);
  void OnUpdateTakePhoto(wxUpdateUIEvent& event);
  void OnToggleRecording(wxCommandEvent& event);
  void OnUpdateToggleRecording(wxUpdateUIEvent& event);

  // The frame cycle's outward calls.
  void GrabFrame() override;
  void NotifyBaseRegistered() override;
  void RepaintNow() override;

  // Shows or takes down the separate window, then fits the frame to the picture;
  // the ticks pause meanwhile.
  void ToggleSeparateWindow();

  // The photos and the recording, and what the view shows of them.
  lumiflic::RecordingControl& Recording() { return *recording_; }
  bool Flashing() const { return flashing_; }
  // The saved file's name (or nothing) in the text row above the picture.
  const wxString& Notice() const { return notice_; }
  // The text of the recording mark while recording, else empty.
  wxString RecordingMark() const;

  lumiflic::CameraConnection& Connection() { return connection_; }
  const lumiflic::VirtualCamera& VirtualCamera() const { return virtualCamera_; }
  const wxTimer& TickTimer() const { return timer_; }
  // The separate window, or nullptr while it is off.
  lumiflic::SourceWindow* Source() const { return source_; }
  int PaintCount() const { return paintCount_; }
  // The picture rectangle of the last paint, and whether a picture was drawn.
  const lumiflic::PictureRect& LastPicture() const { return lastPicture_; }
  bool LastPaintDrewPicture() const { return lastPaintDrewPicture_; }
  // Where the last paint put the header row's texts.
  const lumiflic::HeaderLayout& LastHeader() const { return lastHeader_; }

 private:
  // The start-up's questions, asked by the connection.
  bool ChooseFormat(lumiflic::CaptureDriver& driver) override;
  void TellUnsupportedFormat() override;
  void PromptBaseShot() override;
  // The tick timer, run by the connection.
  void Start(uint32_t periodMs) override;
  void Stop() override;

  // The largest picture width, at most the camera's own, for which the main frame fits
  // the screen's work area; 0 without a picture.
  int32_t FittingPictureWidth() const;
  // Gives the main frame the client size for a picture `pictureWidth` wide at the
  // camera's aspect (0: FittingPictureWidth); it stays where it is.
  void FitFrame(int32_t pictureWidth = 0);
  // Moves the main frame as little as keeps it inside the work area.
  void KeepFrameOnScreen();
  // Where the separate window goes (beside the main frame where the screen has room),
  // the main frame sized to leave it that room.
  wxRect PlaceSourceWindow();
  // The cameras that did not open, with why, for a message box.
  void TellRefused(const std::vector<lumiflic::CameraRefusal>& refused, const wxString& then);
  std::string CurrentIdentity() const;
  // Turns the virtual camera on; says why when it cannot be had.
  void TurnOnVirtualCamera(const std::string& device);
  // Tells the user why the start-up ended, then ends the program with status 1.
  void EndWithoutCamera(lumiflic::OpenOutcome outcome);
  // Ends the program with status 1, the user told why.
  void EndProgram();
  int Box(const char* text, long style);
  void DumpOutput();
  wxWindow* MessageParent() const;

  lumiflic::ProgramState& state_;
  lumiflic::Prompter& prompter_;
  wxTimer timer_;
  wxTimer returnTimer_;
  lumiflic::CameraConnection connection_;
  // The cameras of the menu: the program's own, then the demo camera.
  std::unique_ptr<lumiflic::DriverSource> demo_;
  lumiflic::CameraChoices choices_;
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
  bool lastPaintMarkedUnplugged_ = false;
  bool closed_ = false;
  bool refittedOnShow_ = false;
  // The cameras the start-up tried in vain, for the no-camera box.
  std::vector<lumiflic::CameraRefusal> refusedAtStart_;

  // Photos and clips.
  void StartRecording();
  // Finishes the clip; `why` is told first when it ended on its own.
  void EndRecording(const lumiflic::ClipSummary& summary, const wxString& why = {});
  void OnPhotoSaved();
  // `shorter` is shown where `text` does not fit the row.
  void ShowNotice(const wxString& text, const wxString& shorter);
  // A box, after the current event, so a tick in progress finishes first.
  void TellFault(const wxString& what, const lumiflic::RecordingError& error,
                 const std::filesystem::path& kept = {});
  // The header row; without an effect (the camera unplugged, its line drawn) only the
  // right side.
  void PaintStatus(wxDC& dc, const wxSize& client, const lumiflic::EffectInfo* effect);
  // A held key repeats (after 500 to 660 ms on the usual desktops, then every 30 to
  // 40 ms) and the toolkit does not tell repeats apart here: until its key comes
  // up, a command within kSamePressMs of the last one, taken or not, is the same
  // press. `held` is cleared by the key's release.
  bool Repeated(std::chrono::steady_clock::time_point& last, bool& held);
  static constexpr std::chrono::milliseconds kSamePressMs{800};

  std::unique_ptr<lumiflic::RecordingControl> recording_;
  lumiflic::CallbackTimer flashTimer_;
  lumiflic::CallbackTimer noticeTimer_;
  lumiflic::CallbackTimer markTimer_;
  bool flashing_ = false;
  wxString notice_;
  wxString shortNotice_;
  std::chrono::steady_clock::time_point tickTime_{};
  std::chrono::steady_clock::time_point lastPhotoCommand_{};
  std::chrono::steady_clock::time_point lastRecordCommand_{};
  bool photoKeyHeld_ = false;
  bool recordKeyHeld_ = false;
  // The effects' names and hints in the desktop's language, and where each hint
  // goes, looked up once rather than on every paint.
  std::array<wxString, lumiflic::kEffectModeCount> effectNames_;
  std::array<wxString, lumiflic::kEffectModeCount> effectHints_;
  std::array<int32_t, lumiflic::kEffectModeCount> hintX_{};
  std::array<int32_t, lumiflic::kEffectModeCount> nameWidths_{};
  std::array<int32_t, lumiflic::kEffectModeCount> hintWidths_{};
  lumiflic::HeaderLayout lastHeader_;
};

}  // namespace lumiflic
