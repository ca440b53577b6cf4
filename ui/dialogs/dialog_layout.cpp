#include "ui/dialogs/dialog_layout.h"

#include <wx/arrstr.h>
#include <wx/event.h>
#include <wx/string.h>
#include <wx/window.h>

void FocusOnOpen(wxWindow* dialog, wxWindow* first) {
  dialog->Bind(wxEVT_INIT_DIALOG, [first](wxInitDialogEvent& event) {
    event.Skip();  // the data exchange
    first->SetFocus();
  });
}

void SetMinDialogSize(wxWindow* control, const wxSize& dialogUnits) {
  wxSize size = control->ConvertDialogToPixels(dialogUnits);
  size.IncTo(control->GetBestSize());
  control->SetMinSize(size);
}

namespace {

// A line may end after this character even without a space: the scripts written
// without spaces between words.
bool BreaksAfter(wxUniChar c) {
  const auto code = static_cast<uint32_t>(c.GetValue());
  return code >= 0x2E80 && code <= 0xFFEF;
}

// Characters that never begin a line (closing brackets and punctuation).
bool StaysWithThePrevious(wxUniChar c) {
  static const wxString kClosing = wxString::FromUTF8("、。，．）」』】〕！？ー・：；,.)!?:;");
  return kClosing.Find(c) != wxNOT_FOUND;
}

}  // namespace

wxString WrapToWidth(const wxWindow* window, const wxString& text, int width) {
  wxString out;
  for (const wxString& paragraph : wxSplit(text, '\n', '\0')) {
    if (!out.empty()) out += '\n';
    wxString line;
    size_t lastBreak = 0;  // in `line`: where it may be cut (0: nowhere yet)
    for (size_t i = 0; i < paragraph.length(); ++i) {
      const wxUniChar c = paragraph[i];
      line += c;
      if (window->GetTextExtent(line).x > width && lastBreak > 0) {
        wxString rest = line.Mid(lastBreak);
        line.Truncate(lastBreak);
        line.Trim();
        out += line + '\n';
        rest.Trim(false);
        line = rest;
        lastBreak = 0;
      }
      const bool nextCloses = i + 1 < paragraph.length() && StaysWithThePrevious(paragraph[i + 1]);
      if ((c == ' ' || BreaksAfter(c)) && !nextCloses) lastBreak = line.length();
    }
    out += line;
  }
  return out;
}
