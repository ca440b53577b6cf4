/*
 * Converts dialog units to pixels and sets a dialog's font. The units follow the font, so set it
 * before converting; a face that isn't installed changes nothing.
 */
#include "ui/dialog_layout.h"

#include <wx/font.h>
#include <wx/fontenum.h>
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
