#pragma once

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/time.h>
#include <wx/utils.h>

#include "ui/dialogs/message_box.h"

// What ShowModal returns when the driver left the dialog open.
inline constexpr int kStillOpen = -4242;

// Runs the dialog's real modal loop and calls `drive` from inside it; a dialog the
// driver left open is then closed with kStillOpen.
inline int RunModal(wxDialog& dialog, std::function<void()> drive) {
  wxTheApp->CallAfter([&dialog, drive = std::move(drive)] {
    drive();
    if (dialog.IsModal()) dialog.EndModal(kStillOpen);
  });
  return dialog.ShowModal();
}

// Gives the dialog the keyboard focus, as a click on it would (there is no window
// manager on the test display), and waits until it arrives. Returns the focused window.
inline wxWindow* FocusDialog(wxDialog& dialog) {
  dialog.Raise();
  const wxLongLong until = wxGetLocalTimeMillis() + 3000;
  while (wxWindow::FindFocus() == nullptr && wxGetLocalTimeMillis() < until) {
    wxTheApp->Yield(true);
    wxMilliSleep(10);
  }
  return wxWindow::FindFocus();
}

// A press of the button with this id, as the button itself sends it.
inline void Click(wxWindow& dialog, int id) {
  wxWindow* button = dialog.FindWindow(id);
  ASSERT_NE(button, nullptr) << "no control " << id;
  wxCommandEvent event(wxEVT_BUTTON, id);
  event.SetEventObject(button);
  button->ProcessWindowEvent(event);
}

inline void PressEscape(wxWindow& dialog) {
  wxKeyEvent event(wxEVT_CHAR_HOOK);
  event.m_keyCode = WXK_ESCAPE;
  event.SetEventObject(&dialog);
  dialog.ProcessWindowEvent(event);
}

// Answers every message box with OK and keeps what it was asked.
class MessageBoxRecorder {
 public:
  MessageBoxRecorder() {
    SetMessageBoxHook([this](const wxString& text, long, wxWindow*) {
      texts.push_back(text.utf8_string());
      return wxOK;
    });
  }
  ~MessageBoxRecorder() { SetMessageBoxHook(nullptr); }
  MessageBoxRecorder(const MessageBoxRecorder&) = delete;
  MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

  std::vector<std::string> texts;
};
