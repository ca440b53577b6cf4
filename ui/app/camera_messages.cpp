/*
 * Builds the translated texts shown when a camera cannot be opened or its pictures need too much
 * memory. The functions only return strings; CameraSession puts them in a box and sends the two
 * fatal messages to stderr as well. NoCameraMessage reuses RefusalLines, which asks
 * CameraProblemReason for the cause, so a device is described alike in the start-up warning and in
 * the final message.
 */
#include "ui/app/camera_messages.h"

#include <wx/translation.h>

#include "pipeline/unit_texts.h"
#include "ui/dialogs/translations.h"

namespace lumiflic {

namespace {

wxString Bytes(uint64_t bytes) {
  return wxString::FromUTF8(ByteSizeText(bytes));
}

}  // namespace

wxString CameraProblemReason(CameraProblem problem) {
  return Translate(CameraProblemText(problem));
}

wxString RefusalLines(const std::vector<CameraRefusal>& refused) {
  wxString text;
  for (const CameraRefusal& r : refused) {
    // Every entry ends with a newline so that callers can append their own text directly; an empty
    // list gives an empty string.
    text += wxString::Format(_("%s could not be opened: %s."), CameraName(r.name),
                             CameraProblemReason(r.problem)) +
            "\n";
  }
  return text;
}

wxString NoCameraMessage(const std::vector<CameraRefusal>& tried) {
  wxString text = _("No camera could be used.");
  text += "\n";
  // With nothing tried, RefusalLines adds nothing below, so this sentence takes the place of the
  // reasons.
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

wxString MemoryRefusalMessage(const MemoryRefusal& refusal) {
  const wxString size = wxString::Format("%d x %d", refusal.width, refusal.height);
  // Both formats take the same three strings in the same order: size, need, limit.
  wxString text = refusal.fit == MemoryFit::kExceedsAddressSpace
                      ? wxString::Format(_("The camera's pictures are %s: Lumiflic needs %s of "
                                           "memory for them, more than the %s the process's "
                                           "address-space limit (ulimit -v) leaves."),
                                         size, Bytes(refusal.need), Bytes(refusal.limit))
                      : wxString::Format(_("The camera's pictures are %s: Lumiflic needs %s of "
                                           "memory for them, more than this machine's %s."),
                                         size, Bytes(refusal.need), Bytes(refusal.limit));
  text += "\n";
  text += _("Choose a smaller picture size in the camera's format dialog.");
  text += "\n";
  text += _("The application will now close.");
  return text;
}

}  // namespace lumiflic
