#pragma once

#include <vector>

#include <wx/string.h>

#include "capture/camera_connection.h"

namespace lumiflic {

// Why a device could not be used, in the user's language ("busy: another program is
// using it").
wxString CameraProblemReason(CameraProblem problem);

// The box (and stderr) when no camera could be used: every device tried with its
// reason, or that there was none to try, and the demo camera as a way to go on.
wxString NoCameraMessage(const std::vector<ProbeFailure>& tried);

}  // namespace lumiflic
