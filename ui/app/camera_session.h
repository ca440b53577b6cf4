#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <wx/event.h>
#include <wx/string.h>

#include "capture/camera_choices.h"
#include "capture/camera_connection.h"
#include "pipeline/frame_cycle.h"
#include "ui/app/callback_timer.h"
#include "ui/app/camera_wake.h"
#include "ui/app/program_state.h"
#include "ui/app/prompter.h"
#include "ui/app/tick_output.h"

class wxEventLoopSource;
class wxMenu;
class wxWindow;

namespace lumiflic {

// What the camera session asks of the window that shows its picture.
class SessionWindow {
 public:
  // Paints the store's `output` before returning (inside the tick).
  virtual void PaintNow() = 0;
  // The camera's picture as it arrived, before the effect, is in the store's `current`.
  virtual void SourceArrived() = 0;
  // A camera runs at a picture size of its own now (opened, switched to).
  virtual void PictureSizeChanged() = 0;
  // Everything again, at the next paint (the camera went, or came back).
  virtual void Repaint() = 0;
  // The window the boxes and the format dialog open over (nullptr while none is shown).
  virtual wxWindow* MessageParent() = 0;
  // Ends the program: the session could not go on (the user has been told why).
  virtual void CloseProgram() = 0;

 protected:
  ~SessionWindow() = default;
};

// The camera the program runs on: its connection and tick timer, the start-up and
// its boxes, the camera menu and switching, the unplugged camera and its return, and
// the end when no camera can be had. Each tick runs the frame cycle, then hands the
// painted picture to the outputs.
class CameraSession final : public wxEvtHandler,
                            public FrameCycleCalls,
                            private CameraPrompter,
                            private lumiflic::TickTimer {
 public:
  // The camera menu's commands reaching `commands` are the session's.
  CameraSession(wxEvtHandler& commands, ProgramState& state, DriverSource& drivers,
                Prompter& prompter, SessionWindow& window);
  ~CameraSession() override;

  // After each tick, in the order added.
  void AddOutput(TickOutput& output) { outputs_.push_back(&output); }

  // The start-up: the first camera that connects, its format and base picture; false
  // when the program ends instead (the user told why).
  bool StartUp(DriverSource& drivers);
  // Lets the camera go, for the window's closing.
  void Close();

  // One tick of the tick timer.
  void Tick();
  // While the camera is unplugged: looks for it again.
  void LookForCamera();
  // The node monitor's news: a video node came or went.
  void OnNodeEvents();
  // The ticks follow the camera while an output takes every frame, and go back to
  // the user's choice when none does.
  void FollowOutputs();

  // The camera menu: every camera there is now, the current one checked, but the
  // device the picture goes out to (`outputDevice`, empty for none).
  void FillCameraMenu(wxMenu& menu, const std::string& outputDevice);
  // Switches to the camera of the last list at `index`; false when it stays on
  // the camera it had (the new one would not open, or its dialog was given up).
  bool SwitchCamera(size_t index);
  // Settings > Camera Format...: the running camera's format dialog; a new size or
  // format is taken at once, the base registered again. False when it stays as it was.
  bool ChangeFormat();

  // The frame cycle's outward calls.
  void GrabFrame() override;
  void NotifyBaseRegistered() override;
  void RepaintNow() override;

  CameraConnection& Connection() { return connection_; }
  CameraChoices& Cameras() { return choices_; }
  const wxTimer& TickTimer() const { return tickTimer_; }
  const wxTimer& ReturnTimer() const { return returnTimer_; }
  // Whether an unplugged camera waits for the node events instead of the timer.
  bool WaitsForNodeEvents() const { return waitForNodes_; }

  // How often an unplugged camera is looked for where no node events come.
  static constexpr int kReturnPollMs = 1000;

 private:
  // The start-up's questions, asked by the connection.
  bool ChooseFormat(CaptureDriver& driver) override;
  void TellUnsupportedFormat() override;
  void PromptBaseShot() override;
  // The tick timer, run by the connection.
  void Start(uint32_t periodMs) override;
  void Stop() override;
  void TickSoon() override;

  void OnChooseCamera(wxCommandEvent& event);
  // The cameras that did not open, with why, for a message box.
  void TellRefused(const std::vector<CameraRefusal>& refused, const wxString& then);
  std::string CurrentIdentity() const;
  // Tells the user why the camera cannot go on, then ends the program with status 1.
  // The window after a camera or format change: the new picture, or the end.
  bool TakeUp(OpenOutcome outcome);
  void EndWithoutCamera(OpenOutcome outcome);
  int Box(const char* text, long style);

  ProgramState& state_;
  Prompter& prompter_;
  SessionWindow& window_;
  CallbackTimer tickTimer_;
  CallbackTimer returnTimer_;
  // The node events, watched by the event loop; without them the return timer polls.
  class NodeEventHandler;
  std::unique_ptr<NodeEventHandler> nodeHandler_;
  wxEventLoopSource* nodeSource_ = nullptr;
  bool waitForNodes_ = false;
  CameraWake cameraWake_;  // a tick for each new camera frame; outlives the connection
  CameraConnection connection_;
  // The cameras of the menu: the program's own, then the demo camera.
  std::unique_ptr<DriverSource> demo_;
  CameraChoices choices_;
  std::vector<TickOutput*> outputs_;
  std::chrono::steady_clock::time_point tickTime_{};
  bool tickGotFrame_ = false;
  bool wakeMissed_ = false;  // a camera wake came while a tick ran
  // The cameras the start-up tried in vain, for the no-camera box.
  std::vector<CameraRefusal> refusedAtStart_;
};

}  // namespace lumiflic
