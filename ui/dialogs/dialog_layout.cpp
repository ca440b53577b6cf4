#include "ui/dialogs/dialog_layout.h"

#include <algorithm>

#include <wx/event.h>
#include <wx/font.h>
#include <wx/fontenum.h>
#include <wx/stattext.h>
#include <wx/window.h>

wxSize DialogUnits(wxWindow* dialog, int width, int height) {
  return dialog->ConvertDialogToPixels(wxSize(width, height));
}

wxPoint DialogPoint(wxWindow* dialog, int x, int y) {
  return dialog->ConvertDialogToPixels(wxPoint(x, y));
}

void ApplyTemplateFont(wxWindow* dialog, const wxString& face, int points) {
  if (!wxFontEnumerator::IsValidFacename(face)) return;
  wxFont font(wxFontInfo(points).FaceName(face));
  if (font.IsOk()) dialog->SetFont(font);
}

wxStaticText* PlaceText(wxWindow* dialog, const wxString& text, int x, int y, int width,
                        int height) {
  auto* label = new wxStaticText(dialog, wxID_ANY, text, DialogPoint(dialog, x, y));
  const wxSize box = DialogUnits(dialog, width, height);
  const wxSize best = label->GetBestSize();
  label->SetSize(wxSize(std::max(box.x, best.x), std::max(box.y, best.y)));
  return label;
}

void FocusOnOpen(wxWindow* dialog, wxWindow* first) {
  dialog->Bind(wxEVT_INIT_DIALOG, [first](wxInitDialogEvent& event) {
    event.Skip();  // the data exchange
    first->SetFocus();
  });
}
