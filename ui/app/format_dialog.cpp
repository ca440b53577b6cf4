/*
 * Builds a list of a capture driver's formats and sets the one picked. Rows are appended in the
 * order of formats_, which is read once in the constructor, so a row's index is also its format's
 * index. OnOK depends on that match to turn the selection back into a format.
 */
#include "ui/app/format_dialog.h"

#include <utility>

#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/translation.h>

#include "pipeline/unit_texts.h"
#include "ui/dialogs/translations.h"

namespace lumiflic {

wxString DescribeDriverFormat(const DriverFormat& f) {
  wxString s = wxString::Format("%s  %u x %u  ", FourccText(f.pixelFormat), f.width, f.height);
  const wxString description = wxString::FromUTF8(f.description);
  // TRANSLATORS: a format the library converts to from the camera's own.
  s += f.emulated ? wxString::Format(_("%s (converted)"), description) : description;
  // The best rate the device reports at this size.
  if (f.intervalNumerator != 0) {
    // A zero numerator stands for no known rate, and the line then ends after the description.
    s += "  " + wxString::FromUTF8(FrameRateText(f.intervalNumerator, f.intervalDenominator));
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
    // The emulated flag counts too, so a converted entry is not taken for a native one of the same
    // format and size. If nothing matches, no row is preselected.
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
  // OnOK does not skip the event, so the dialog's default OK handling does not run and OnOK has to
  // end the modal loop itself.
  Bind(wxEVT_BUTTON, &FormatDialog::OnOK, this, wxID_OK);
  list_->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent& e) { OnOK(e); });
}

void FormatDialog::OnOK(wxCommandEvent&) {
  const int selection = list_->GetSelection();
  // With no row selected the driver is left alone, yet the dialog still closes with OK.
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
