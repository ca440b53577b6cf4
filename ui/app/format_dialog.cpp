#include "ui/app/format_dialog.h"

#include <utility>

#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/translation.h>

#include "ui/dialogs/translations.h"

namespace lumiflic {

namespace {

wxString FourccText(uint32_t code) {
  wxString s;
  for (int i = 0; i < 4; ++i) {
    const auto c = static_cast<char>((code >> (8 * i)) & 0xFF);
    s += (c >= 0x20 && c < 0x7F) ? wxString(c) : wxString("?");
  }
  return s;
}

}  // namespace

wxString DescribeDriverFormat(const DriverFormat& f) {
  wxString s = wxString::Format("%s  %u x %u  ", FourccText(f.pixelFormat), f.width, f.height);
  const wxString description = wxString::FromUTF8(f.description);
  // TRANSLATORS: a format the library converts to from the camera's own.
  s += f.emulated ? wxString::Format(_("%s (converted)"), description) : description;
  if (f.intervalNumerator != 0) {
    // The best rate the device reports at this size: whole frames, or tenths (7.5).
    const uint64_t tenths = uint64_t{f.intervalDenominator} * 10 / f.intervalNumerator;
    s += wxString::Format("  %llu", static_cast<unsigned long long>(tenths / 10));
    if (tenths % 10 != 0)
      s += wxString::Format(".%llu", static_cast<unsigned long long>(tenths % 10));
    s += " fps";
  }
  return s;
}

FormatDialog::FormatDialog(wxWindow* parent, CaptureDriver& driver)
    : wxDialog(parent, wxID_ANY,
               // TRANSLATORS: the title of the camera's format dialog; %s is the camera.
               wxString::Format(_("%s - Video Format"), CameraName(driver.Name()))),
      driver_(driver),
      formats_(driver.Formats()),
      applied_(driver.CurrentDriverFormat()) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(new wxStaticText(this, wxID_ANY, _("Format and size:")), 0, wxALL, 8);
  list_ = new wxListBox(this, wxID_ANY, wxDefaultPosition, wxSize(320, 180));
  const DriverFormat current = driver.CurrentDriverFormat();
  for (size_t i = 0; i < formats_.size(); ++i) {
    list_->Append(DescribeDriverFormat(formats_[i]));
    const DriverFormat& f = formats_[i];
    if (f.pixelFormat == current.pixelFormat && f.width == current.width &&
        f.height == current.height && f.emulated == current.emulated) {
      list_->SetSelection(static_cast<int>(i));
    }
  }
  sizer->Add(list_, 1, wxEXPAND | wxLEFT | wxRIGHT, 8);
  if (wxSizer* buttons = CreateStdDialogButtonSizer(wxOK | wxCANCEL)) {
    sizer->Add(buttons, 0, wxEXPAND | wxALL, 8);
  }
  SetSizerAndFit(sizer);
  list_->SetFocus();
  Bind(wxEVT_BUTTON, &FormatDialog::OnOK, this, wxID_OK);
  list_->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent& e) { OnOK(e); });
}

void FormatDialog::OnOK(wxCommandEvent&) {
  const int selection = list_->GetSelection();
  if (selection != wxNOT_FOUND) driver_.SetFormat(formats_[static_cast<size_t>(selection)]);
  // The device may have adjusted the choice.
  applied_ = driver_.CurrentDriverFormat();
  EndModal(wxID_OK);
}

bool RunDriverFormatDialog(wxWindow* parent, CaptureDriver& driver) {
  FormatDialog dialog(parent, driver);
  return dialog.ShowModal() == wxID_OK;
}

}  // namespace lumiflic
