/*
 * Connects the background menu entries and the --background option to the background stage held in
 * the program state. Menu picks arrive in OnChoose and the start-up option in CameraStarted; both
 * end in Choose or Replace, which change the stage and then repaint the status row. The class
 * keeps no copy of the choice: the check marks are read from the stage on each update request.
 */
#include "ui/app/background_commands.h"

#include <wx/intl.h>

#include <utility>

#include "picture_file/picture_file.h"
#include "ui/app/command_ids.h"
#include "ui/dialogs/translations.h"

namespace lumiflic {

namespace {

// Why the picture at `path` cannot be used, in the desktop's language.
wxString FaultText(const wxString& path, const PictureFileFault& f) {
  return wxString::FromUTF8(DescribePictureFileFault(f, path.utf8_string(), TranslateToUtf8)) +
         "\n" + _("The background stays as it was.");
}

}  // namespace

BackgroundCommands::BackgroundCommands(wxEvtHandler& commands, ProgramState& state,
                                       Prompter& prompter, BackgroundWindow& window)
    : state_(state),
      prompter_(prompter),
      window_(window),
      hint_(_("Bad outline? Register the background again")) {
  // The two ids bound here are the ends of a range, so the id for blur has to lie between them or
  // its entry would get no handler.
  commands.Bind(wxEVT_MENU, &BackgroundCommands::OnChoose, this, kIdBackgroundAsIs,
                kIdBackgroundReplace);
  commands.Bind(wxEVT_UPDATE_UI, &BackgroundCommands::OnUpdateChoice, this, kIdBackgroundAsIs,
                kIdBackgroundReplace);
}

void BackgroundCommands::CameraStarted() {
  if (!state_.backgroundOption) return;
  const std::string& option = *state_.backgroundOption;
  const size_t eq = option.find('=');
  // An '=' can only mean replace with a file, since ParseAppOptions refuses it after any other
  // choice. A name that is not recognised leaves the background alone.
  if (eq != std::string::npos) {
    Replace(wxString::FromUTF8(option.substr(eq + 1)));
  } else if (const auto choice = BackgroundChoiceByName(option)) {
    Choose(*choice);
  }
}

bool BackgroundCommands::Replace(const wxString& path) {
  background::Picture picture;
  // The file is read into a local picture first, so a fault returns before the stage has been
  // touched.
  if (const auto fault = ReadPictureFile(path.utf8_string(), picture)) {
    prompter_.MessageBox(FaultText(path, *fault), wxOK | wxICON_WARNING, window_.MessageParent());
    return false;
  }
  if (!state_.background.ChooseReplacement(std::move(picture))) return false;
  // Scaled now, between ticks, rather than in the next one.
  state_.background.Prepare(state_.store);
  window_.RepaintStatus();
  return true;
}

void BackgroundCommands::Choose(BackgroundChoice choice) {
  state_.background.Choose(choice);
  window_.RepaintStatus();
}

void BackgroundCommands::OnChoose(wxCommandEvent& event) {
  switch (event.GetId()) {
    case kIdBackgroundAsIs:
      Choose(BackgroundChoice::kAsIs);
      break;
    case kIdBackgroundBlur:
      Choose(BackgroundChoice::kBlur);
      break;
    // The bound range leaves the replace entry for this branch.
    default: {
      // None picked: the picture picked before, or the built-in backdrop.
      const wxString path = prompter_.ChoosePicture(window_.MessageParent());
      if (path.empty()) {
        Choose(BackgroundChoice::kReplace);
        // The backdrop is prepared here too, as Replace does for a picked file, so that the next
        // tick does not have to.
        state_.background.Prepare(state_.store);
      } else {
        Replace(path);
      }
      break;
    }
  }
}

// Runs once for each entry, and an entry is checked only when its own id matches the current
// choice, so a choice made on the command line shows as well.
void BackgroundCommands::OnUpdateChoice(wxUpdateUIEvent& event) {
  const BackgroundChoice c = state_.background.choice();
  event.Check((event.GetId() == kIdBackgroundAsIs && c == BackgroundChoice::kAsIs) ||
              (event.GetId() == kIdBackgroundBlur && c == BackgroundChoice::kBlur) ||
              (event.GetId() == kIdBackgroundReplace && c == BackgroundChoice::kReplace));
}

}  // namespace lumiflic
