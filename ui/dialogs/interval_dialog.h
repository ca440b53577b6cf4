#pragma once

#include <cstdint>
#include <optional>

#include <wx/dialog.h>

#include "pipeline/tick_interval.h"

class wxCheckBox;
class wxTextCtrl;
class wxString;

namespace lumiflic {

// The edit's text as an interval: a plain whole number in decimal digits, with blanks
// around it allowed (pasted text often carries them) and leading zeros read as usual.
// Anything else, a sign, a decimal point, an exponent or a letter included, is nothing,
// so "100.5" is never read as 100 or 1005. Values beyond 32 bits saturate.
std::optional<uint32_t> ReadWholeNumber(const wxString& text);

// "Update Interval": the tick interval in milliseconds, and beside it
// the choice of a tick for every camera frame instead. ShowModal shows `interval` in
// the edit and `everyCameraFrame` in the check box; after wxID_OK they hold the
// accepted values (the interval 66..65535 either way: it paces a camera that has no
// pace of its own).
class IntervalDialog : public wxDialog {
 public:
  enum : int { kIdInterval = wxID_HIGHEST + 1 };
  static constexpr uint32_t kMinInterval = kMinTickIntervalMs;
  static constexpr uint32_t kMaxInterval = kMaxTickIntervalMs;

  explicit IntervalDialog(wxWindow* parent);

  uint32_t interval = 0;
  bool everyCameraFrame = false;

  void OnOK(wxCommandEvent& event);

  wxTextCtrl* IntervalEdit() const { return edit_; }
  wxCheckBox* EveryFrameBox() const { return everyFrame_; }

 private:
  wxTextCtrl* edit_ = nullptr;
  wxCheckBox* everyFrame_ = nullptr;
};

}  // namespace lumiflic
