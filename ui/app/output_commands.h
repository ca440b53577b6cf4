#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include <wx/event.h>
#include <wx/string.h>

#include "output/loopback/virtual_camera.h"
#include "output/pipewire/pipewire_camera.h"
#include "recording/recording_control.h"
#include "ui/app/callback_timer.h"
#include "ui/app/program_state.h"
#include "ui/app/prompter.h"
#include "ui/app/tick_output.h"

class wxWindow;

namespace lumiflic {

// How long the photo's flash and the saved file's name stay.
inline constexpr int kFlashMs = 120;
inline constexpr int kNoticeMs = 4000;

// What the output commands ask of the window whose picture they take.
class OutputsWindow {
 public:
  // The picture and what lies over it (the photo's flash).
  virtual void RepaintPicture() = 0;
  // The text row above the picture (the recording mark, the saved file's name).
  virtual void RepaintStatus() = 0;
  // The window the boxes open over (nullptr while none is shown).
  virtual wxWindow* MessageParent() = 0;
  // An output went on or off: the ticks' pace may change.
  virtual void OutputsChanged() = 0;
  // The camera's frame rate (0: it does not say), declared to the virtual camera's readers.
  virtual uint32_t CameraFps() = 0;

 protected:
  ~OutputsWindow() = default;
};

// The commands that take the painted picture out of the program: the photo, the
// recording and the virtual camera, with their menu items, their notices and the
// texts of their faults. They take the menu commands that reach `commands`.
class OutputCommands final : public wxEvtHandler, public TickOutput {
 public:
  OutputCommands(wxEvtHandler& commands, ProgramState& state, Prompter& prompter,
                 OutputsWindow& window);
  ~OutputCommands() override;

  // Once the camera runs at start-up: the virtual camera of the command line, after
  // the start-up's boxes.
  void CameraStarted();
  // Ends everything for the window's closing: the clip is finished, no box.
  void Finish();

  // The photo's key (the menu only shows it); its release, and the recording key's.
  void TakePhoto();
  // A photo after kCountdownSeconds, the seconds left shown over the picture.
  void StartCountdown();
  // Photos taken mirrored (View > Mirror Photos, Clips and the Virtual Camera Too).
  void SetMirrored(bool mirrored) { mirrored_ = mirrored; }
  // The seconds left before the countdown's photo; 0 when none is running.
  int Countdown() const { return countdown_; }
  static constexpr int kCountdownSeconds = 3;
  void KeyReleased(int keyCode);

  void AfterTick(const FrameStore& store, const TickPicture& picture) override;
  void AfterCycle(bool cameraConnected) override;
  bool TakesEveryFrame() const override;

  RecordingControl& Recording() { return *recording_; }
  const lumiflic::VirtualCamera& VirtualCamera() const { return virtualCamera_; }
  const PipeWireCamera& PipeWireOutput() const { return pipewire_; }
  // Either virtual camera is on.
  bool VirtualCameraOn() const { return virtualCamera_.On() || pipewireOn_; }
  // The loopback device the picture goes out to; empty while it is off.
  std::string OutputDevice() const;
  bool Flashing() const { return flashing_; }
  // The saved file's name in the text row above the picture, with its folder ("Saved
  // ~/Pictures/Lumiflic/2026-12-25-101500.jpg"); else which virtual cameras are on
  // ("Virtual camera: PipeWire, /dev/video9"), or nothing. The short one names the
  // saved file's last folder only, for a row too narrow for the whole.
  const wxString& Notice() const { return notice_.empty() ? virtualCameraText_ : notice_; }
  const wxString& ShortNotice() const {
    return notice_.empty() ? virtualCameraText_ : shortNotice_;
  }
  // The text of the recording mark while recording, else empty.
  wxString RecordingMark() const;

 private:
  void OnTakePhoto(wxCommandEvent& event);
  void OnUpdateTakePhoto(wxUpdateUIEvent& event);
  void OnToggleRecording(wxCommandEvent& event);
  void OnUpdateToggleRecording(wxUpdateUIEvent& event);
  void OnToggleVirtualCamera(wxCommandEvent& event);
  void OnUpdateVirtualCamera(wxUpdateUIEvent& event);

  void CountDown();
  // The folder photos or clips are saved in, made if need be, in the file manager.
  void OpenFolder(UserFolder folder);
  void StartRecording();
  // Finishes the clip; `why` is told first when it ended on its own.
  void EndRecording(const ClipSummary& summary, const wxString& why = {});
  void OnPhotoSaved();
  // `shorter` is shown where `text` does not fit the row.
  void ShowNotice(const wxString& text, const wxString& shorter);
  // A box, after the current event, so a tick in progress finishes first.
  void TellFault(const wxString& what, const RecordingError& error,
                 const std::filesystem::path& kept = {});
  void TellLater(const wxString& text);
  // Turns on every virtual camera that can run: the PipeWire node and the loopback
  // device; says why when one cannot be had, and shows the set-up when neither can.
  void TurnOnVirtualCamera();
  void TurnOffVirtualCamera();
  void UpdateVirtualCameraText();
  // A held key repeats (after 500 to 660 ms on the usual desktops, then every 30 to
  // 40 ms) and the toolkit does not tell repeats apart here: until its key comes
  // up, a command within kSamePressMs of the last one, taken or not, is the same
  // press. `held` is cleared by the key's release.
  bool Repeated(std::chrono::steady_clock::time_point& last, bool& held);
  static constexpr std::chrono::milliseconds kSamePressMs{800};

  ProgramState& state_;
  Prompter& prompter_;
  OutputsWindow& window_;
  std::unique_ptr<RecordingControl> recording_;
  lumiflic::VirtualCamera virtualCamera_;
  PipeWireCamera pipewire_;
  bool pipewireOn_ = false;
  wxString virtualCameraText_;
  // The device of --virtual-camera=DEVICE; empty: the first loopback device.
  std::string virtualCameraDevice_;
  CallbackTimer flashTimer_;
  CallbackTimer noticeTimer_;
  CallbackTimer markTimer_;
  CallbackTimer countdownTimer_;
  int countdown_ = 0;
  bool mirrored_ = false;
  bool flashing_ = false;
  wxString notice_;
  wxString shortNotice_;
  std::chrono::steady_clock::time_point lastPhotoCommand_{};
  std::chrono::steady_clock::time_point lastRecordCommand_{};
  bool photoKeyHeld_ = false;
  bool recordKeyHeld_ = false;
};

}  // namespace lumiflic
