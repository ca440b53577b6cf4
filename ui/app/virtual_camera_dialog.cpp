#include "ui/app/virtual_camera_dialog.h"

#include "pipeline/quoted_text.h"

#include <cstring>

#include <wx/button.h>
#include <wx/font.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace lumiflic {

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
  // Quoted and escaped: a path given on the command line may hold anything.
  const wxString path = wxString::FromUTF8(Quote(f.path));
  wxString text;
  switch (f.kind) {
    case LoopbackFaultKind::kNoDevice:
      text = wxString::Format(_("The virtual camera device %s does not exist."), path);
      break;
    case LoopbackFaultKind::kNotLoopback:
      text = wxString::Format(_("%s is not a virtual camera device (v4l2loopback)."), path);
      break;
    case LoopbackFaultKind::kBusy:
      text =
          wxString::Format(_("The virtual camera device %s is in use by another program."), path);
      break;
    case LoopbackFaultKind::kStuck:
      text = wxString::Format(
          _("The virtual camera device %s offers no output. Load the module again:\n"
            "sudo modprobe -r v4l2loopback\n"
            "sudo modprobe v4l2loopback exclusive_caps=1 card_label=\"Lumiflic Camera\""),
          path);
      break;
    case LoopbackFaultKind::kSizeRefused:
      text = f.width != 0
                 ? wxString::Format(_("The virtual camera device %s keeps the picture "
                                      "size %ux%u while other programs read it."),
                                    path, f.width, f.height)
                 : wxString::Format(
                       _("The virtual camera device %s did not take the picture size."), path);
      break;
    case LoopbackFaultKind::kRemoved:
      text = wxString::Format(_("The virtual camera device %s was removed."), path);
      break;
    case LoopbackFaultKind::kStalled:
      text = wxString::Format(_("The virtual camera device %s takes no pictures: every write "
                                "would block (is its module working?)."),
                              path);
      break;
    case LoopbackFaultKind::kSystem:
      text =
          wxString::Format(_("The virtual camera device %s failed (%s: %s)."), path,
                           wxString::FromUTF8(f.call), wxString::FromUTF8(std::strerror(f.error)));
      break;
  }
  return text + "\n\n" +
         (onPipeWire ? _("The virtual camera goes on through PipeWire only.")
                     : _("The output to the virtual camera is off."));
}

wxString VirtualCameraFaultText(const PipeWireFault& f) {
  wxString text;
  switch (f.kind) {
    case PipeWireFaultKind::kNoDaemon:
      text = _("No PipeWire daemon answers.");
      break;
    case PipeWireFaultKind::kRefused:
      text = wxString::Format(_("PipeWire did not take the virtual camera (%s)."),
                              wxString::FromUTF8(f.detail));
      break;
    case PipeWireFaultKind::kDisconnected:
      text = _("The connection to PipeWire was lost.");
      break;
  }
  return text + "\n\n" + _("The virtual camera on PipeWire is off.");
}

VirtualCameraDialog::VirtualCameraDialog(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, _("Virtual Camera")) {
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
  intro->Wrap(kWidth);
  top->Add(intro, 0, wxALL | wxEXPAND, 10);
  // Read-only text, so that the commands can be selected and copied; long lines
  // scroll rather than wrap.
  auto* commands =
      new wxTextCtrl(this, wxID_ANY, lumiflic::VirtualCameraSetupCommands(), wxDefaultPosition,
                     wxDefaultSize, wxTE_MULTILINE | wxTE_READONLY | wxTE_DONTWRAP | wxHSCROLL);
  commands->SetFont(wxFont(wxFontInfo().Family(wxFONTFAMILY_TELETYPE)));
  commands->SetInitialSize(wxSize(kWidth, 200));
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
