#include "ui/app/prompter.h"

#include "ui/app/format_dialog.h"
#include "ui/app/virtual_camera_dialog.h"
#include "ui/dialogs/message_box.h"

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
  void ShowVirtualCameraSetup(wxWindow* parent) override {
    VirtualCameraDialog dialog(parent);
    dialog.ShowModal();
  }
};

}  // namespace

Prompter& ScreenPrompter() {
  static OnScreen prompter;
  return prompter;
}

}  // namespace lumiflic
