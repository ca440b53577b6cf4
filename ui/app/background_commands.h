#pragma once

#include <wx/event.h>
#include <wx/string.h>

#include "ui/app/program_state.h"
#include "ui/app/prompter.h"

class wxWindow;

namespace lumiflic {

// What the background commands ask of the window whose picture they change.
class BackgroundWindow {
 public:
  // The text row above the picture (its hint while the stage is on).
  virtual void RepaintStatus() = 0;
  // The window the boxes open over (nullptr while none is shown).
  virtual wxWindow* MessageParent() = 0;

 protected:
  ~BackgroundWindow() = default;
};

// View > Background: the picture behind the person as it is, blurred, or replaced
// with a picture file the user picks (when the chooser is left without one, the
// picture picked before, or the built-in backdrop),
// and --background from the command line. A picture that cannot be used is told
// in a box and nothing changes. They take the menu commands that reach `commands`.
class BackgroundCommands final : public wxEvtHandler {
 public:
  BackgroundCommands(wxEvtHandler& commands, ProgramState& state, Prompter& prompter,
                     BackgroundWindow& window);

  // Once the camera runs at start-up: the command line's choice, after the
  // start-up's boxes.
  void CameraStarted();
  // The picture file at `path` behind the person; false (told, nothing changed)
  // when it cannot be used.
  bool Replace(const wxString& path);

  // While the stage is on, the hint row says how a wrong outline is mended.
  bool On() const { return state_.background.choice() != BackgroundChoice::kAsIs; }
  const wxString& Hint() const { return hint_; }

 private:
  void OnChoose(wxCommandEvent& event);
  void OnUpdateChoice(wxUpdateUIEvent& event);
  void Choose(BackgroundChoice choice);

  ProgramState& state_;
  Prompter& prompter_;
  BackgroundWindow& window_;
  wxString hint_;
};

}  // namespace lumiflic
