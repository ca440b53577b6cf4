/*
 * Builds the text for a start without a usable camera: NoCameraMessage writes one line per failed
 * device, with the words after the colon from CameraProblemReason, then adds the demo hint and the
 * closing sentence.
 */
#include "ui/no_camera_message.h"

#include <wx/translation.h>

namespace lumiflic {

wxString CameraProblemReason(CameraProblem problem) {
  switch (problem) {
    case CameraProblem::kMissing:
      return _("not found");
    case CameraProblem::kPermission:
      return _(
          "permission denied: add your user to the \"video\" group "
          "(sudo usermod -aG video $USER), then log in again");
    case CameraProblem::kBusy:
      return _("busy: another program is using it");
    case CameraProblem::kNotCamera:
      return _("not a video capture device");
    case CameraProblem::kNoFormat:
      return _("offers no picture format Lumiflic can take");
    case CameraProblem::kGone:
      return _("unplugged");
    // These two share the general reason after the switch, as would a value outside the
    // enumerators. With no default label, compilers can warn when a new enumerator has no case
    // here.
    case CameraProblem::kNone:
    case CameraProblem::kFailed:
      break;
  }
  return _("could not be opened");
}

wxString NoCameraMessage(const std::vector<ProbeFailure>& tried) {
  wxString text = _("No camera could be used.");
  text += "\n";
  // With an empty list the loop below prints nothing, so this sentence takes the place of the
  // device lines.
  if (tried.empty()) {
    text += _("No video device (/dev/video*) was found.");
    text += "\n";
  }
  for (const ProbeFailure& t : tried) {
    text += wxString::FromUTF8(t.device) + ": " + CameraProblemReason(t.problem) + "\n";
  }
  text += "\n";
  text += _("To try Lumiflic without a camera: lumiflic --camera demo");
  text += "\n";
  text += _("The application will now end.");
  return text;
}

}  // namespace lumiflic
