#include "ui/app/camera_messages.h"

#include <wx/translation.h>

#include "ui/dialogs/translations.h"

namespace lumiflic {

wxString CameraProblemReason(CameraProblem problem) {
  switch (problem) {
    case CameraProblem::kNone:
      break;
    case CameraProblem::kMissing:
      return _("it is not there");
    case CameraProblem::kNoDevice:
      return _("no device answers there (its driver is not loaded, or the device went away)");
    case CameraProblem::kBadPath:
      return _(
          "its path cannot be followed (symbolic links in a loop, or a file where a "
          "folder should be)");
    case CameraProblem::kPermission:
      return _("permission denied (add your user to the 'video' group, then log in again)");
    case CameraProblem::kBusy:
      return _("another program is using it");
    case CameraProblem::kNotCamera:
      return _("it is not a video capture device");
    case CameraProblem::kNoFormat:
      return _("it has no picture format Lumiflic can take");
    case CameraProblem::kGone:
      return _("it was unplugged");
    case CameraProblem::kRefused:
      return _(
          "the desktop refused access to the cameras (allow camera access for Lumiflic in "
          "the desktop's privacy settings, then choose the camera again)");
    case CameraProblem::kFailed:
      break;
  }
  return _("it did not answer");
}

wxString RefusalLines(const std::vector<CameraRefusal>& refused) {
  wxString text;
  for (const CameraRefusal& r : refused) {
    text += wxString::Format(_("%s could not be opened: %s."), CameraName(r.name),
                             CameraProblemReason(r.problem)) +
            "\n";
  }
  return text;
}

wxString NoCameraMessage(const std::vector<CameraRefusal>& tried) {
  wxString text = _("No camera could be used.");
  text += "\n";
  if (tried.empty()) {
    text += _("No video device (/dev/video*) was found.");
    text += "\n";
  }
  text += RefusalLines(tried);
  text += "\n";
  text += _("To try Lumiflic without a camera: lumiflic --camera demo");
  text += "\n";
  text += _("The application will now close.");
  return text;
}

wxString ReadableBytes(uint64_t bytes) {
  constexpr uint64_t kMiB = uint64_t{1} << 20;
  constexpr uint64_t kGiB = uint64_t{1} << 30;
  if (bytes >= kGiB) {
    // Tenths, truncated: never more than there is.
    const uint64_t tenths = bytes * 10 / kGiB;
    return wxString::Format("%llu.%llu GiB", static_cast<unsigned long long>(tenths / 10),
                            static_cast<unsigned long long>(tenths % 10));
  }
  return wxString::Format("%llu MiB", static_cast<unsigned long long>(bytes / kMiB));
}

wxString MemoryRefusalMessage(const MemoryRefusal& refusal) {
  const wxString size = wxString::Format("%d x %d", refusal.width, refusal.height);
  wxString text =
      refusal.fit == MemoryFit::kExceedsAddressSpace
          ? wxString::Format(_("The camera's pictures are %s: Lumiflic needs %s of "
                               "memory for them, more than the %s the process's "
                               "address-space limit (ulimit -v) leaves."),
                             size, ReadableBytes(refusal.need), ReadableBytes(refusal.limit))
          : wxString::Format(_("The camera's pictures are %s: Lumiflic needs %s of "
                               "memory for them, more than this machine's %s."),
                             size, ReadableBytes(refusal.need), ReadableBytes(refusal.limit));
  text += "\n";
  text += _("Choose a smaller picture size in the camera's format dialog.");
  text += "\n";
  text += _("The application will now close.");
  return text;
}

}  // namespace lumiflic
