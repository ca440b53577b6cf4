/*
 * Shows a message box, or lets an installed hook answer in its place.
 */
#include "ui/dialogs/message_box.h"

#include <utility>

#include <wx/app.h>
#include <wx/msgdlg.h>

namespace {

// Built on first use, so it doesn't depend on static initialisation order.
MessageBoxHook& Hook() {
  static MessageBoxHook hook;
  return hook;
}

}  // namespace

int ShowMessageBox(const wxString& text, long style, wxWindow* parent) {
  if (Hook()) return Hook()(text, style, parent);
  const wxString caption = wxTheApp ? wxTheApp->GetAppDisplayName() : wxString("Lumiflic");
  return wxMessageBox(text, caption, style, parent);
}

void SetMessageBoxHook(MessageBoxHook hook) {
  Hook() = std::move(hook);
}
