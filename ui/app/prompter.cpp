#include "ui/app/prompter.h"

#include <wx/filedlg.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/stdpaths.h>
#include <wx/utils.h>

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
  bool OpenFolder(const wxString& path) override {
    // The toolkit hands it to xdg-open; its own report of a failure would be a second box.
    wxLogNull quiet;
    return wxLaunchDefaultApplication(path);
  }
  wxString ChoosePicture(wxWindow* parent) override {
    // The desktop's own file chooser, opened in the user's pictures.
    wxFileDialog dialog(parent, _("Choose a Picture for the Background"),
                        wxStandardPaths::Get().GetUserDir(wxStandardPaths::Dir_Pictures), {},
                        _("Pictures (JPEG, PNG)") + "|*.jpg;*.jpeg;*.JPG;*.JPEG;*.png;*.PNG",
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    return dialog.ShowModal() == wxID_OK ? dialog.GetPath() : wxString();
  }
};

}  // namespace

Prompter& ScreenPrompter() {
  static OnScreen prompter;
  return prompter;
}

}  // namespace lumiflic
