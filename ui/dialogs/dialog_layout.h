#pragma once

class wxWindow;

// When the dialog opens, the focus goes to `first`, its first tab stop; the toolkit
// on its own picks the control nearest the top.
void FocusOnOpen(wxWindow* dialog, wxWindow* first);

class wxSize;

// Gives the control at least this size in dialog units (which follow the dialog's
// font), and never less than its text needs.
void SetMinDialogSize(wxWindow* control, const wxSize& dialogUnits);
