#include "ui/dialogs/dialog_layout.h"

#include <wx/event.h>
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
