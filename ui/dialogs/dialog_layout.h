#pragma once

class wxWindow;

// When the dialog opens, the focus goes to `first`, its first tab stop; the toolkit
// on its own picks the control nearest the top.
void FocusOnOpen(wxWindow* dialog, wxWindow* first);

class wxSize;

// Gives the control at least this size in dialog units (which follow the dialog's
// font), and never less than its text needs.
void SetMinDialogSize(wxWindow* control, const wxSize& dialogUnits);

class wxString;

// `text` with line breaks so that no line is wider than `width` pixels in the window's
// font: at spaces, and between any two characters of scripts written without spaces
// (Japanese, Chinese), where the toolkit's own wrapping finds no place to break and
// leaves one line as wide as the text.
wxString WrapToWidth(const wxWindow* window, const wxString& text, int width);
