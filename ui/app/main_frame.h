#pragma once

#include <string>

#include <wx/frame.h>

#include "ui/app/camera_view.h"

class wxMenu;
class wxMenuBar;

namespace lumiflic {

// The program's one main window: the menu bar and the camera view filling the client area. Commands
// go to the view first, then to the frame and the application.
class MainFrame : public wxFrame {
 public:
  // Creating the frame creates the view, and so runs the camera start-up, before
  // the frame is first shown.
  MainFrame(lumiflic::ProgramState& state, lumiflic::DriverSource& drivers,
            lumiflic::Prompter& prompter = lumiflic::ScreenPrompter(), std::string dumpPath = {});

  CameraView* View() const { return view_; }
  // The camera menu, filled afresh by the view each time it opens.
  wxMenu* CameraMenu() const { return cameraMenu_; }

  void OnSetFocus(wxFocusEvent& event);

 protected:
  bool TryBefore(wxEvent& event) override;

 private:
  CameraView* view_ = nullptr;
  wxMenu* cameraMenu_ = nullptr;
};

// The menu bar of MainMenu(), the effects as radio items and the two outputs as check items.
wxMenuBar* BuildMainMenuBar();

}  // namespace lumiflic
