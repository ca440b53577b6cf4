#pragma once

#include <wx/dialog.h>
#include <wx/string.h>

#include "output/loopback/loopback_writer.h"
#include "output/pipewire/pipewire_camera.h"

namespace lumiflic {

// What to do when neither virtual camera can run: start PipeWire (nothing to install
// where it runs), else the commands that make a loopback device on Debian, to copy,
// and the Secure Boot note.
class VirtualCameraDialog : public wxDialog {
 public:
  explicit VirtualCameraDialog(wxWindow* parent);
};

// The commands the dialog shows, one a line.
wxString VirtualCameraSetupCommands();

// The window's words for a fault of the virtual camera, ending with the note that
// the output is off (or, with `onPipeWire`, that it goes on through PipeWire only).
wxString VirtualCameraFaultText(const LoopbackFault& fault, bool onPipeWire = false);
wxString VirtualCameraFaultText(const PipeWireFault& fault);

}  // namespace lumiflic
