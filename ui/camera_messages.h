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

// "5.6 GiB", "420 MiB": a byte count as a person reads it.
wxString ReadableBytes(uint64_t bytes);

// The box (and stderr) when the camera's size needs more memory than the machine has:
// the size, the need and what there is.
wxString MemoryRefusalMessage(const MemoryRefusal& refusal);

}  // namespace lumiflic
