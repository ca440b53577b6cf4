/*
 * Lets the user type the update interval and accepts it only as a number within the limits. The
 * validator moves the value between the dialog's interval field and the edit, and
 * ReadUnsignedDecimal does the parsing. OnOK runs the transfer first and the range test second;
 * either can refuse with a message, and the dialog then stays open.
 */
#include "ui/SettingDlg.h"

#include <wx/button.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/translation.h>
#include <wx/validate.h>

#include "ui/dialog_layout.h"
#include "ui/message_box.h"

namespace {

constexpr size_t kMaxReadChars = 63;  // what the edit's text buffer holds

// Translated when shown: the catalogs are loaded after static initialisation.
constexpr const char* kNotANumber = wxTRANSLATE("Please enter a positive integer.");
constexpr const char* kOutOfRange = wxTRANSLATE("Please enter an interval from 66 to 65535.");

// Carries `interval` to and from the edit, and keeps typing to digits.
class IntervalValidator : public wxValidator {
 public:
  // The pointer is shared by every clone and must outlive them; here it points at a field of the
  // dialog that owns the edit.
  explicit IntervalValidator(uint32_t* value) : value_(value) {
    Bind(wxEVT_CHAR, &IntervalValidator::OnChar, this);
  }
  // wxValidator copies through Copy(), not through its copy constructor.
  IntervalValidator(const IntervalValidator& other)  // NOLINT(bugprone-copy-constructor-init)
      : wxValidator(), value_(other.value_) {
    Copy(other);
    // Event bindings are not copied with the object. The edit keeps a clone of the validator it is
    // given, so without this line typing would go unfiltered.
    Bind(wxEVT_CHAR, &IntervalValidator::OnChar, this);
  }

  wxObject* Clone() const override { return new IntervalValidator(*this); }
  bool Validate(wxWindow*) override { return true; }

  bool TransferToWindow() override {
    // ChangeValue, unlike SetValue, sends no text-changed event.
    Edit()->ChangeValue(wxString::Format("%lu", static_cast<unsigned long>(*value_)));
    return true;
  }

  bool TransferFromWindow() override {
    const auto read = ReadUnsignedDecimal(Edit()->GetValue().Left(kMaxReadChars));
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

  // A key that is not skipped is swallowed. Pasted text does not come through here, so the parser
  // still has to cope with other characters.
  void OnChar(wxKeyEvent& event) {
    const wxChar key = event.GetUnicodeKey();
    // Control keys (editing, Tab, Enter, Escape) pass; printable non-digits do not.
    if (key == WXK_NONE || key < WXK_SPACE || key == WXK_DELETE || (key >= '0' && key <= '9') ||
        event.HasModifiers()) {
      event.Skip();
    }
  }

  uint32_t* value_;
};

}  // namespace

// Skips leading white space, reads digits and ignores whatever follows them: " 70x" gives 70,
// while "", "x7" and "-5" give no value.
std::optional<uint32_t> ReadUnsignedDecimal(const wxString& text) {
  auto it = text.begin();
  while (it != text.end() &&
         (*it == ' ' || *it == '\t' || *it == '\n' || *it == '\r' || *it == '\v' || *it == '\f')) {
    ++it;
  }
  uint64_t value = 0;
  bool any = false;
  for (; it != text.end() && *it >= '0' && *it <= '9'; ++it) {
    any = true;
    value = value * 10 + static_cast<uint64_t>(*it - '0');
    // Holding the value at 4294967296 keeps the next step near 43 billion, far inside 64 bits,
    // however many digits follow. The result is then reported as UINT32_MAX.
    if (value > UINT32_MAX) value = UINT32_MAX + uint64_t{1};  // saturate, keep reading
  }
  if (!any) return std::nullopt;
  return value > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(value);
}

CSettingDlg::CSettingDlg(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, _("Update Interval"), wxDefaultPosition, wxDefaultSize,
               wxCAPTION) {
  ApplyTemplateFont(this, "MS Shell Dlg", 8);
  SetClientSize(DialogUnits(this, 122, 49));

  // Template order is tab order.
  auto* ok =
      new wxButton(this, wxID_OK, _("OK"), DialogPoint(this, 7, 27), DialogUnits(this, 50, 14));
  new wxButton(this, wxID_CANCEL, _("Cancel"), DialogPoint(this, 65, 27),
               DialogUnits(this, 50, 14));
  edit_ = new wxTextCtrl(this, kIdInterval, wxEmptyString, DialogPoint(this, 41, 7),
                         DialogUnits(this, 40, 14), 0, IntervalValidator(&interval));
  PlaceText(this, _("[ms]"), 87, 9, 24, 8);

  ok->SetDefault();
  FocusOnOpen(this, ok);
  Bind(wxEVT_BUTTON, &CSettingDlg::OnOK, this, wxID_OK);
}

void CSettingDlg::OnOK(wxCommandEvent&) {
  if (!TransferDataFromWindow()) return;  // the message has been shown
  // By now interval already holds the typed number, even one about to be refused, so a caller may
  // rely on it only after the dialog ends with wxID_OK.
  if (interval < kMinInterval || interval > kMaxInterval) {
    ShowMessageBox(wxGetTranslation(kOutOfRange), wxOK, this);
    return;
  }
  EndDialog(wxID_OK);
}
