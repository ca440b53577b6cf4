#include "ui/app/virtual_camera_dialog.h"

#include <wx/button.h>
#include <wx/font.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "ui/dialogs/translations.h"

namespace lumiflic {

wxString VirtualCameraSetupCommands() {
  return "sudo apt install v4l2loopback-dkms v4l2loopback-utils linux-headers-$(uname -r)\n"
         "sudo modprobe v4l2loopback exclusive_caps=1 card_label=\"Lumiflic Camera\"\n"
         "\n"
         "echo v4l2loopback | sudo tee /etc/modules-load.d/lumiflic-camera.conf\n"
         "echo 'options v4l2loopback exclusive_caps=1 card_label=\"Lumiflic Camera\"' | sudo tee "
         "/etc/modprobe.d/lumiflic-camera.conf\n"
         "\n"
         "sudo mokutil --import /var/lib/dkms/mok.pub\n";
}

wxString VirtualCameraFaultText(const LoopbackFault& f) {
  return wxString::FromUTF8(DescribeLoopbackFault(f, TranslateToUtf8)) + "\n\n" +
         _("The output to the virtual camera is off.");
}

VirtualCameraDialog::VirtualCameraDialog(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, _("Virtual Camera")) {
  constexpr int kWidth = 640;
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* intro = new wxStaticText(
      this, wxID_ANY,
      _("No virtual camera device (v4l2loopback) was found. On Debian, these commands in a "
        "terminal make one (the first two), load it at every start-up (the next two) and, with "
        "Secure Boot, enrol the key it is signed with (the last; then reboot and confirm the "
        "key). Then choose the command again."));
  intro->Wrap(kWidth);
  top->Add(intro, 0, wxALL | wxEXPAND, 10);
  // Read-only text, so that the commands can be selected and copied; long lines
  // scroll rather than wrap.
  auto* commands =
      new wxTextCtrl(this, wxID_ANY, lumiflic::VirtualCameraSetupCommands(), wxDefaultPosition,
                     wxDefaultSize, wxTE_MULTILINE | wxTE_READONLY | wxTE_DONTWRAP | wxHSCROLL);
  commands->SetFont(wxFont(wxFontInfo().Family(wxFONTFAMILY_TELETYPE)));
  commands->SetInitialSize(wxSize(kWidth, 170));
  top->Add(commands, 1, wxLEFT | wxRIGHT | wxEXPAND, 10);
  auto* note = new wxStaticText(this, wxID_ANY,
                                _("Without the enrolled key, Secure Boot refuses the module: "
                                  "modprobe says \"Key was rejected by service\"."));
  note->Wrap(kWidth);
  top->Add(note, 0, wxALL | wxEXPAND, 10);
  top->Add(CreateStdDialogButtonSizer(wxOK), 0, wxALL | wxALIGN_RIGHT, 10);
  SetSizerAndFit(top);
  CentreOnParent();
}

}  // namespace lumiflic
