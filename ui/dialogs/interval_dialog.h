#pragma once

#include <cstdint>
#include <optional>

#include <wx/dialog.h>

class wxTextCtrl;
class wxString;

namespace lumiflic {

// The edit's text as an interval: a plain whole number in decimal digits, with blanks
// around it allowed (pasted text often carries them) and leading zeros read as usual.
// Anything else, a sign, a decimal point, an exponent or a letter included, is nothing,
// so "100.5" is never read as 100 or 1005. Values beyond 32 bits saturate.
std::optional<uint32_t> ReadWholeNumber(const wxString& text);

// "Update Interval": the tick interval in milliseconds. ShowModal shows
// `interval` in the edit; after wxID_OK it holds the accepted value (66..65535).
class IntervalDialog : public wxDialog {
 public:
  enum : int { kIdInterval = wxID_HIGHEST + 1 };
  static constexpr uint32_t kMinInterval = 66;
  static constexpr uint32_t kMaxInterval = 65535;

  explicit IntervalDialog(wxWindow* parent);

  uint32_t interval = 0;

  void OnOK(wxCommandEvent& event);

  wxTextCtrl* IntervalEdit() const { return edit_; }

 private:
  wxTextCtrl* edit_ = nullptr;
};

}  // namespace lumiflic
