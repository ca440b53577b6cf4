/*
 * Puts virtual camera trouble into words: message texts for a fault while running, and a modal
 * dialog of setup commands. The fault texts join a translated description of the cause to a
 * sentence on what still works. The dialog stacks an introduction, the commands, a note and an OK
 * button in one column, then sizes itself to them.
 */
#include "ui/app/virtual_camera_dialog.h"

#include <wx/button.h>
#include <wx/font.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "ui/dialogs/dialog_layout.h"
#include "ui/dialogs/translations.h"

namespace lumiflic {

// The dialog's introduction refers to these commands by position (first, next two, two after,
// last), so adding or moving one means changing that text and its translations too.
wxString VirtualCameraSetupCommands() {
  return "systemctl --user start pipewire wireplumber\n"
         "\n"
         "sudo apt install v4l2loopback-dkms v4l2loopback-utils linux-headers-$(uname -r)\n"
         "sudo modprobe v4l2loopback exclusive_caps=1 card_label=\"Lumiflic Camera\"\n"
         "\n"
         "echo v4l2loopback | sudo tee /etc/modules-load.d/lumiflic-camera.conf\n"
         "echo 'options v4l2loopback exclusive_caps=1 card_label=\"Lumiflic Camera\"' | sudo tee "
         "/etc/modprobe.d/lumiflic-camera.conf\n"
         "\n"
         "sudo mokutil --import /var/lib/dkms/mok.pub\n";
}

wxString VirtualCameraFaultText(const LoopbackFault& f, bool onPipeWire) {
  // The description is UTF-8 and is decoded as such, whatever the locale's encoding.
  return wxString::FromUTF8(DescribeLoopbackFault(f, TranslateToUtf8)) + "\n\n" +
         (onPipeWire ? _("The virtual camera goes on through PipeWire only.")
                     : _("The output to the virtual camera is off."));
}

wxString VirtualCameraFaultText(const PipeWireFault& f) {
  return wxString::FromUTF8(DescribePipeWireFault(f, TranslateToUtf8)) + "\n\n" +
         _("The virtual camera on PipeWire is off.");
}

VirtualCameraDialog::VirtualCameraDialog(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, _("Virtual Camera")) {
  // Shared by both texts and the command box, so that they line up.
  constexpr int kWidth = 640;
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* intro = new wxStaticText(
      this, wxID_ANY,
      _("Neither virtual camera could be started. The first needs nothing installed where "
        "PipeWire runs: start PipeWire (the first command), and browsers and call programs that "
        "read PipeWire cameras list \"Lumiflic Camera\". For programs that read only V4L2 "
        "devices, the other commands in a terminal make a v4l2loopback device on Debian (the "
        "next two), load it at every start-up (the two after) and, with Secure Boot, enrol the "
        "key it is signed with (the last; then reboot and confirm the key). Then choose the "
        "command again."));
  // Broken into lines before the final fit, which would otherwise widen the dialog to hold each
  // paragraph on one line.
  intro->SetLabel(WrapToWidth(intro, intro->GetLabel(), kWidth));
  top->Add(intro, 0, wxALL | wxEXPAND, 10);
  // Read-only text, so that the commands can be selected and copied; long lines
  // scroll rather than wrap.
  auto* commands =
      new wxTextCtrl(this, wxID_ANY, lumiflic::VirtualCameraSetupCommands(), wxDefaultPosition,
                     wxDefaultSize, wxTE_MULTILINE | wxTE_READONLY | wxTE_DONTWRAP | wxHSCROLL);
  commands->SetFont(wxFont(wxFontInfo().Family(wxFONTFAMILY_TELETYPE)));
  // Also becomes the minimum size, so the fit below cannot shrink the box.
  commands->SetInitialSize(wxSize(kWidth, 200));
  top->Add(commands, 1, wxLEFT | wxRIGHT | wxEXPAND, 10);
  auto* note = new wxStaticText(this, wxID_ANY,
                                _("Without the enrolled key, Secure Boot refuses the module: "
                                  "modprobe says \"Key was rejected by service\"."));
  note->SetLabel(WrapToWidth(note, note->GetLabel(), kWidth));
  top->Add(note, 0, wxALL | wxEXPAND, 10);
  top->Add(CreateStdDialogButtonSizer(wxOK), 0, wxALL | wxALIGN_RIGHT, 10);
  // Comes after every item is added, since the fit measures what the sizer holds; centring follows
  // because it needs the final size.
  SetSizerAndFit(top);
  CentreOnParent();
}

}  // namespace lumiflic
