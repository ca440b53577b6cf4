#pragma once

#include <functional>

#include <wx/string.h>

class wxWindow;

// Every message box of the window program goes through here, so a test can answer it.
// style takes the wxMessageBox flags (wxOK, wxICON_*); the result is wxMessageBox's.
int ShowMessageBox(const wxString& text, long style, wxWindow* parent = nullptr);

using MessageBoxHook = std::function<int(const wxString& text, long style, wxWindow* parent)>;

// With a hook set, ShowMessageBox calls it instead of showing anything. An empty hook
// restores the real message box.
void SetMessageBoxHook(MessageBoxHook hook);
