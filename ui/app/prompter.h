#pragma once

#include <wx/string.h>

#include "capture/capture_driver.h"

class wxWindow;

namespace lumiflic {

// Every message box and format dialog of the main window goes through one of
// these, so that a test can answer them.
class Prompter {
 public:
  virtual ~Prompter() = default;
  // A modal message box; style and result are wxMessageBox's.
  virtual int MessageBox(const wxString& text, long style, wxWindow* parent) = 0;
  // The driver's own format dialog; true on OK.
  virtual bool ChooseFormat(wxWindow* parent, CaptureDriver& driver) = 0;
  // How to make a virtual camera device, when there is none.
  virtual void ShowVirtualCameraSetup(wxWindow* parent) = 0;
  // Opens a folder in the desktop's file manager (xdg-open's choice); false when no
  // program would take it.
  virtual bool OpenFolder(const wxString& path) = 0;
  // A picture file to put behind the person; empty when the user cancels.
  virtual wxString ChoosePicture(wxWindow* parent) = 0;
};

// The real boxes and the real format dialog.
Prompter& ScreenPrompter();

}  // namespace lumiflic
