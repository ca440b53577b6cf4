#pragma once

#include <wx/gdicmn.h>
#include <wx/string.h>

class wxWindow;

// The dialogs are laid out in dialog units of their templates, converted with the
// dialog's own font.
wxSize DialogUnits(wxWindow* dialog, int width, int height);
wxPoint DialogPoint(wxWindow* dialog, int x, int y);

// Sets the template's font when that face is installed; otherwise the dialog keeps the
// desktop's default font (and its size, which the dialog units then follow).
void ApplyTemplateFont(wxWindow* dialog, const wxString& face, int points);

class wxStaticText;

// A static text at its template place. Where the desktop font makes the text larger
// than the template's box, the box grows to fit instead of cutting or wrapping it.
wxStaticText* PlaceText(wxWindow* dialog, const wxString& text, int x, int y, int width,
                        int height);

// When the dialog opens, the focus goes to `first`, the template's first tab stop; the
// toolkit on its own picks the control nearest the top.
void FocusOnOpen(wxWindow* dialog, wxWindow* first);
