#pragma once

#include <cstdint>
#include <vector>

#include <wx/string.h>

#include "capture/camera_connection.h"

namespace lumiflic {

// Why a camera did not open, as the window says it ("another program is using it").
wxString CameraProblemReason(CameraProblem problem);

// One line for each camera that did not open: "/dev/video0 could not be opened: another
// program is using it."
wxString RefusalLines(const std::vector<CameraRefusal>& refused);

// The box (and stderr) when no camera could be used: every device tried with its
// reason, or that there was none to try, and the demo camera as a way to go on.
wxString NoCameraMessage(const std::vector<CameraRefusal>& tried);

// The box (and stderr) when the camera's size needs more memory than the machine has:
// the size, the need and what there is.
wxString MemoryRefusalMessage(const MemoryRefusal& refusal);

}  // namespace lumiflic
