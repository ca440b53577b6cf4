/*
 * Puts Prompter's questions on the screen by forwarding each call to a dialog function; the object
 * itself holds no state.
 */
#include "ui/prompter.h"

#include "ui/DriverFormatDlg.h"
#include "ui/message_box.h"

namespace lumiflic {

namespace {

class OnScreen final : public Prompter {
 public:
  int MessageBox(const wxString& text, long style, wxWindow* parent) override {
    return ShowMessageBox(text, style, parent);
  }
  bool ChooseFormat(wxWindow* parent, CaptureDriver& driver) override {
    return RunDriverFormatDialog(parent, driver);
  }
};

}  // namespace

Prompter& ScreenPrompter() {
  // Made on the first call and kept until exit; callers must not delete it.
  static OnScreen prompter;
  return prompter;
}

}  // namespace lumiflic
