#pragma once

#include <wx/dialog.h>
#include <wx/string.h>

#include "output/loopback/loopback_writer.h"

namespace lumiflic {

// What to do when there is no virtual camera device: the commands that make one on
// Debian, to copy, and the Secure Boot note.
class VirtualCameraDialog : public wxDialog {
 public:
  explicit VirtualCameraDialog(wxWindow* parent);
};

// The commands the dialog shows, one a line.
wxString VirtualCameraSetupCommands();

// The window's words for a fault of the virtual camera, ending with the note that
// the output is off.
wxString VirtualCameraFaultText(const LoopbackFault& fault);

}  // namespace lumiflic
