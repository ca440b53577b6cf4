#include "ui/dialogs/interval_dialog.h"

#include <algorithm>
#include <iterator>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/translation.h>
#include <wx/valgen.h>
#include <wx/validate.h>

#include "ui/dialogs/dialog_layout.h"
#include "ui/dialogs/message_box.h"

namespace lumiflic {

namespace {

// Translated when shown: the catalogs are loaded after static initialisation.
constexpr const char* kNotANumber = wxTRANSLATE("Please enter a positive integer.");
constexpr const char* kOutOfRange = wxTRANSLATE("Please enter an interval from 66 to 65535.");

bool IsBlank(wxUniChar c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Carries `interval` to and from the edit. Typing is not filtered: a key the edit dropped
// without a word would turn "100.5" into 1005, so what is typed stays visible and OK judges it.
class IntervalValidator : public wxValidator {
 public:
  explicit IntervalValidator(uint32_t* value) : value_(value) {}
  // wxValidator copies through Copy(), not through its copy constructor.
  IntervalValidator(const IntervalValidator& other)  // NOLINT(bugprone-copy-constructor-init)
      : wxValidator(), value_(other.value_) {
    Copy(other);
  }

  wxObject* Clone() const override { return new IntervalValidator(*this); }
  bool Validate(wxWindow*) override { return true; }

  bool TransferToWindow() override {
    Edit()->ChangeValue(wxString::Format("%lu", static_cast<unsigned long>(*value_)));
    return true;
  }

  // Text that is not a plain whole number, none at all included, asks for one; a whole
  // number outside the range gets the range message (OnOK). Either way `interval` keeps
  // its value.
  bool TransferFromWindow() override {
    const auto read = ReadWholeNumber(Edit()->GetValue());
    if (!read) {
      ShowMessageBox(wxGetTranslation(kNotANumber), wxOK, Edit()->GetParent());
      Edit()->SetFocus();
      return false;
    }
    *value_ = *read;
    return true;
  }

 private:
  wxTextCtrl* Edit() const { return static_cast<wxTextCtrl*>(GetWindow()); }

  uint32_t* value_;
};

}  // namespace

std::optional<uint32_t> ReadWholeNumber(const wxString& text) {
  auto it = text.begin();
  auto end = text.end();
  while (it != end && IsBlank(*it)) ++it;
  while (it != end && IsBlank(*std::prev(end))) --end;
  if (it == end) return std::nullopt;
  uint64_t value = 0;
  for (; it != end; ++it) {
    if (*it < '0' || *it > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(*it - '0');
    if (value > UINT32_MAX) value = UINT32_MAX + uint64_t{1};  // saturate, keep checking
  }
  return value > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(value);
}

IntervalDialog::IntervalDialog(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, _("Update Interval"), wxDefaultPosition, wxDefaultSize,
               wxCAPTION) {
  // Creation order is tab order: OK, Cancel, the camera-frame choice, the edit (the last
  // stop, Shift+Tab from OK).
  auto* ok = new wxButton(this, wxID_OK, _("OK"));
  auto* cancel = new wxButton(this, wxID_CANCEL, _("Cancel"));
  // TRANSLATORS: beside the interval: a tick for each picture the camera sends.
  everyFrame_ = new wxCheckBox(this, wxID_ANY, _("Every camera frame"), wxDefaultPosition,
                               wxDefaultSize, 0, wxGenericValidator(&everyCameraFrame));
  edit_ = new wxTextCtrl(this, kIdInterval, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0,
                         IntervalValidator(&interval));
  auto* unit = new wxStaticText(this, wxID_ANY, _("[ms]"));
  // Sizes in dialog units follow the desktop's font; a longer text grows its control.
  SetMinDialogSize(ok, wxSize(50, 14));
  SetMinDialogSize(cancel, wxSize(50, 14));
  SetMinDialogSize(edit_, wxSize(40, 14));

  // The edit and its unit at the right, the camera-frame choice under them, then the
  // buttons side by side.
  auto* field = new wxBoxSizer(wxHORIZONTAL);
  field->AddStretchSpacer();
  field->Add(edit_, wxSizerFlags().CentreVertical());
  field->Add(unit, wxSizerFlags().CentreVertical().Border(wxLEFT));
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->Add(ok);
  buttons->Add(cancel, wxSizerFlags().DoubleBorder(wxLEFT));
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(field, wxSizerFlags().Expand().DoubleBorder(wxLEFT | wxRIGHT | wxTOP));
  top->Add(everyFrame_, wxSizerFlags().DoubleBorder(wxLEFT | wxRIGHT | wxTOP));
  top->Add(buttons, wxSizerFlags().DoubleBorder(wxALL));
  SetSizerAndFit(top);

  ok->SetDefault();
  // The field takes the focus with its text selected, so typing replaces it. Selected
  // after the data exchange has filled it in.
  Bind(wxEVT_INIT_DIALOG, [this](wxInitDialogEvent& event) {
    event.Skip();
    CallAfter([this] {
      edit_->SetFocus();
      edit_->SelectAll();
    });
  });
  Bind(wxEVT_BUTTON, &IntervalDialog::OnOK, this, wxID_OK);
}

void IntervalDialog::OnOK(wxCommandEvent&) {
  if (!TransferDataFromWindow()) return;  // the message has been shown
  if (interval < kMinInterval || interval > kMaxInterval) {
    ShowMessageBox(wxGetTranslation(kOutOfRange), wxOK, this);
    return;
  }
  EndDialog(wxID_OK);
}

}  // namespace lumiflic
