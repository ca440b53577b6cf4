#include "ui/app/output_commands.h"

#include <wx/translation.h>
#include <wx/window.h>
#include <cstdlib>

#include "pipeline/quoted_text.h"
#include "ui/app/command_ids.h"
#include "ui/app/main_menu.h"
#include "ui/app/mirror.h"
#include "ui/app/virtual_camera_dialog.h"
#include "ui/dialogs/translations.h"

namespace lumiflic {

namespace {

// A name the program made (a dated file name) as it is.
wxString FromPath(const std::filesystem::path& path) {
  return wxString::FromUTF8(path.string());
}

// A saved file by its own folder's name and its name, for a narrow window.
wxString ShortPath(const std::filesystem::path& path) {
  return FromPath(path.parent_path().filename() / path.filename());
}

// A saved file as the notice names it: with its folder, the home folder as "~", so the
// user knows where to look.
wxString ShownPath(const std::filesystem::path& path) {
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home != '\0') {
    const std::filesystem::path relative = path.lexically_relative(home);
    if (!relative.empty() && *relative.begin() != "..") return FromPath("~" / relative);
  }
  return FromPath(path);
}

}  // namespace

OutputCommands::OutputCommands(wxEvtHandler& commands, ProgramState& state, Prompter& prompter,
                               OutputsWindow& window)
    : state_(state),
      prompter_(prompter),
      window_(window),
      // The saver's thread only queues the news; it is read on this thread.
      recording_(std::make_unique<RecordingControl>(
          FolderEnvironment::FromProcess(), [this] { CallAfter(&OutputCommands::OnPhotoSaved); })),
      virtualCamera_(state.loopback != nullptr ? *state.loopback : KernelLoopbackSyscalls()),
      virtualCameraDevice_(state.virtualCamera.value_or(std::string())),
      flashTimer_([this] {
        flashing_ = false;
        window_.RepaintPicture();
      }),
      noticeTimer_([this] {
        notice_.clear();
        shortNotice_.clear();
        window_.RepaintStatus();
      }),
      // The elapsed time goes on between ticks as long as they may be.
      markTimer_([this] { window_.RepaintStatus(); }),
      countdownTimer_([this] { CountDown(); }) {
  commands.Bind(wxEVT_MENU, &OutputCommands::OnTakePhoto, this, kIdTakePhoto);
  commands.Bind(wxEVT_UPDATE_UI, &OutputCommands::OnUpdateTakePhoto, this, kIdTakePhoto);
  commands.Bind(wxEVT_MENU, &OutputCommands::OnToggleRecording, this, kIdToggleRecording);
  commands.Bind(wxEVT_UPDATE_UI, &OutputCommands::OnUpdateToggleRecording, this,
                kIdToggleRecording);
  commands.Bind(
      wxEVT_MENU, [this](wxCommandEvent&) { StartCountdown(); }, kIdTakePhotoCountdown);
  commands.Bind(wxEVT_UPDATE_UI, &OutputCommands::OnUpdateTakePhoto, this, kIdTakePhotoCountdown);
  commands.Bind(
      wxEVT_MENU, [this](wxCommandEvent&) { OpenFolder(UserFolder::kPictures); }, kIdOpenPhotos);
  commands.Bind(
      wxEVT_MENU, [this](wxCommandEvent&) { OpenFolder(UserFolder::kVideos); }, kIdOpenVideos);
  commands.Bind(wxEVT_MENU, &OutputCommands::OnToggleVirtualCamera, this, kIdVirtualCamera);
  commands.Bind(wxEVT_UPDATE_UI, &OutputCommands::OnUpdateVirtualCamera, this, kIdVirtualCamera);
}

OutputCommands::~OutputCommands() {
  Finish();
}

void OutputCommands::CameraStarted() {
  // After the start-up, so that its boxes come in their order.
  if (state_.virtualCamera) CallAfter([this] { TurnOnVirtualCamera(); });
}

void OutputCommands::Finish() {
  countdownTimer_.Stop();
  countdown_ = 0;
  flashTimer_.Stop();
  noticeTimer_.Stop();
  markTimer_.Stop();
  recording_.reset();
  virtualCamera_.TurnOff();
  pipewire_.Stop();
  pipewireOn_ = false;
}

// --- the countdown photo and the folders ---

void OutputCommands::StartCountdown() {
  if (countdown_ > 0 || !state_.store.configured()) return;  // one countdown at a time
  countdown_ = kCountdownSeconds;
  countdownTimer_.Start(1000);
  window_.RepaintPicture();
}

void OutputCommands::CountDown() {
  if (--countdown_ > 0) {
    window_.RepaintPicture();
    return;
  }
  countdownTimer_.Stop();
  window_.RepaintPicture();
  // As the photo command takes it, but a countdown is no key's repeat.
  photoKeyHeld_ = false;
  TakePhoto();
}

void OutputCommands::OpenFolder(UserFolder folder) {
  if (recording_ == nullptr) return;
  const std::filesystem::path path = SaveFolderPath(folder, recording_->environment());
  // Made first, as saving would make it: the file manager opens on it even before the
  // first photo or clip.
  if (RecordingError error = MakeFolder(path)) {
    TellFault(_("The folder could not be opened."), error);
    return;
  }
  if (!prompter_.OpenFolder(FromPath(path))) {
    TellLater(wxString::Format(_("No program to open %s with was found."), FromPath(path)));
  }
}

void OutputCommands::KeyReleased(int keyCode) {
  // The File menu's keys are released: the next press is a new command.
  if (keyCode == WXK_SPACE) photoKeyHeld_ = false;
  if (keyCode == 'R' || keyCode == 'r') recordKeyHeld_ = false;
}

void OutputCommands::AfterTick(const FrameStore& store, const TickPicture& picture) {
  // The painted picture is final here; the outputs only copy it, each camera frame
  // once, stamped with its capture time (a clip plays at real speed at any pace).
  if (recording_ != nullptr && recording_->recording() && picture.newFrame) {
    if (auto ended = recording_->AfterTick(store, picture.captured)) EndRecording(*ended);
  }
  const int64_t captureNs =
      std::chrono::duration_cast<std::chrono::nanoseconds>(picture.captured.time_since_epoch())
          .count();
  if (auto fault = virtualCamera_.AfterTick(store, picture.cameraFps, captureNs)) {
    // Told after the tick, so that the ticks go on while the box is open.
    UpdateVirtualCameraText();
    window_.OutputsChanged();
    TellLater(VirtualCameraFaultText(*fault, pipewireOn_));
  }
  if (pipewireOn_) {
    if (auto fault = pipewire_.Fault()) {
      pipewire_.Stop();
      pipewireOn_ = false;
      UpdateVirtualCameraText();
      window_.OutputsChanged();
      TellLater(VirtualCameraFaultText(*fault));
    } else if (picture.newFrame && store.configured()) {
      // Copied into one of the node's slots; PipeWire's thread sends it.
      pipewire_.Submit(store.output.data(), store.width, store.height);
    }
  }
}

void OutputCommands::AfterCycle(bool cameraConnected) {
  if (!cameraConnected && recording_ != nullptr && recording_->recording()) {
    EndRecording(recording_->StopRecording(), _("The camera was lost."));
  }
}

std::string OutputCommands::OutputDevice() const {
  return virtualCamera_.On() ? virtualCamera_.Path() : std::string();
}

// --- the virtual camera ---

bool OutputCommands::TakesEveryFrame() const {
  return VirtualCameraOn() || (recording_ != nullptr && recording_->recording());
}

void OutputCommands::UpdateVirtualCameraText() {
  wxString outputs;
  if (pipewireOn_) outputs = "PipeWire";
  if (virtualCamera_.On()) {
    outputs += (outputs.empty() ? "" : ", ") + wxString::FromUTF8(virtualCamera_.Path());
  }
  // TRANSLATORS: the header row: where the virtual camera's picture goes.
  virtualCameraText_ =
      outputs.empty() ? wxString() : wxString::Format(_("Virtual camera: %s"), outputs);
  window_.RepaintStatus();
}

void OutputCommands::TurnOnVirtualCamera() {
  const auto fault = virtualCamera_.TurnOn(virtualCameraDevice_, state_.store, window_.CameraFps());
  // The node wherever a PipeWire daemon answers; it follows the store's size itself.
  const int fps = window_.CameraFps() != 0 ? static_cast<int>(window_.CameraFps())
                                           : lumiflic::VirtualCamera::kDefaultFramesPerSecond;
  pipewireOn_ =
      state_.store.configured() && pipewire_.Start(state_.store.width, state_.store.height, fps);
  if (!pipewireOn_) pipewire_.Stop();
  UpdateVirtualCameraText();
  window_.OutputsChanged();
  if (!fault) return;
  const bool noDevice = fault->kind == LoopbackFaultKind::kNoDevice && fault->path.empty();
  if (noDevice && !pipewireOn_) {
    prompter_.ShowVirtualCameraSetup(window_.MessageParent());
  } else if (!noDevice) {
    // A device that is there but cannot be had is told, PipeWire or not.
    prompter_.MessageBox(VirtualCameraFaultText(*fault, pipewireOn_), wxOK | wxICON_WARNING,
                         window_.MessageParent());
  }
}

void OutputCommands::TurnOffVirtualCamera() {
  virtualCamera_.TurnOff();
  pipewire_.Stop();
  pipewireOn_ = false;
  UpdateVirtualCameraText();
  window_.OutputsChanged();
}

void OutputCommands::OnToggleVirtualCamera(wxCommandEvent&) {
  if (VirtualCameraOn()) {
    TurnOffVirtualCamera();
  } else {
    TurnOnVirtualCamera();
  }
}

void OutputCommands::OnUpdateVirtualCamera(wxUpdateUIEvent& event) {
  event.Enable(state_.store.configured());
  event.Check(VirtualCameraOn());
}

// --- photos and clips ---

wxString OutputCommands::RecordingMark() const {
  if (recording_ == nullptr || !recording_->recording()) return {};
  const int64_t ms = recording_->ElapsedMs(std::chrono::steady_clock::now());
  return wxString::Format(_("REC %s"), wxString::FromUTF8(FormatElapsed(ms)));
}

bool OutputCommands::Repeated(std::chrono::steady_clock::time_point& last, bool& held) {
  const auto now = std::chrono::steady_clock::now();
  const bool repeated = held && now - last < kSamePressMs;
  last = now;
  held = true;
  return repeated;
}

void OutputCommands::OnTakePhoto(wxCommandEvent&) {
  TakePhoto();
}

void OutputCommands::TakePhoto() {
  if (recording_ == nullptr || Repeated(lastPhotoCommand_, photoKeyHeld_)) return;
  RecordingError error;
  // The photo is copied out here; mirrored for it alone, the picture is turned back.
  FrameStore& store = state_.store;
  if (mirrored_ && store.configured()) MirrorRows(store.output.data(), store.width, store.height);
  const bool taken = recording_->TakePhoto(store, &error);
  if (mirrored_ && store.configured()) MirrorRows(store.output.data(), store.width, store.height);
  if (taken) {
    flashing_ = true;
    flashTimer_.StartOnce(kFlashMs);
    window_.RepaintPicture();
  } else if (error) {
    TellFault(_("The photo could not be saved."), error);
  }
}

void OutputCommands::OnUpdateTakePhoto(wxUpdateUIEvent& event) {
  event.Enable(state_.store.configured());
}

void OutputCommands::OnToggleRecording(wxCommandEvent&) {
  if (recording_ == nullptr || Repeated(lastRecordCommand_, recordKeyHeld_)) return;
  if (recording_->recording()) {
    EndRecording(recording_->StopRecording());
  } else {
    StartRecording();
  }
}

void OutputCommands::OnUpdateToggleRecording(wxUpdateUIEvent& event) {
  const bool on = recording_ != nullptr && recording_->recording();
  event.SetText((on ? _("Stop &Recording") : _("Start &Recording")) + kToggleRecordingKey);
  event.Enable(on || state_.store.configured());
}

void OutputCommands::StartRecording() {
  if (RecordingError error =
          recording_->StartRecording(state_.store, std::chrono::steady_clock::now())) {
    TellFault(_("The recording could not be started."), error);
    return;
  }
  window_.OutputsChanged();
  notice_.clear();
  markTimer_.Start(500);
  window_.RepaintPicture();
}

void OutputCommands::EndRecording(const ClipSummary& summary, const wxString& why) {
  markTimer_.Stop();
  window_.OutputsChanged();
  window_.RepaintStatus();
  if (summary.path.empty() && !summary.error && why.empty()) return;
  if (why.empty() && !summary.error) {
    const wxString name = ShownPath(summary.path);
    const wxString shortName = ShortPath(summary.path);
    if (summary.dropped > 0) {
      const auto dropped = static_cast<long long>(summary.dropped);
      ShowNotice(wxString::Format(_("Saved %s (%lld pictures left out)"), name, dropped),
                 wxString::Format(_("Saved %s (%lld pictures left out)"), shortName, dropped));
    } else {
      ShowNotice(wxString::Format(_("Saved %s"), name), wxString::Format(_("Saved %s"), shortName));
    }
    return;
  }
  const wxString what =
      why.empty() ? _("The recording has stopped.") : why + " " + _("The recording has stopped.");
  TellFault(what, summary.error, summary.path);
}

void OutputCommands::OnPhotoSaved() {
  if (recording_ == nullptr) return;
  const std::optional<PhotoResult> result = recording_->TakePhotoResult();
  if (!result) return;
  if (result->error) {
    TellFault(_("The photo could not be saved."), result->error);
  } else {
    ShowNotice(wxString::Format(_("Saved %s"), ShownPath(result->path)),
               wxString::Format(_("Saved %s"), ShortPath(result->path)));
  }
}

void OutputCommands::ShowNotice(const wxString& text, const wxString& shorter) {
  notice_ = text;
  shortNotice_ = shorter;
  noticeTimer_.StartOnce(kNoticeMs);
  window_.RepaintStatus();
}

void OutputCommands::TellFault(const wxString& what, const RecordingError& error,
                               const std::filesystem::path& kept) {
  wxString text = what;
  const std::string reason = DescribeRecordingError(error, TranslateToUtf8);
  if (!reason.empty()) text += "\n\n" + wxString::FromUTF8(reason);
  if (!kept.empty()) {
    text += "\n\n" + wxString::Format(_("What was recorded until then is saved in %s."),
                                      wxString::FromUTF8(Quote(kept.string())));
  }
  TellLater(text);
}

void OutputCommands::TellLater(const wxString& text) {
  CallAfter(
      [this, text] { prompter_.MessageBox(text, wxOK | wxICON_WARNING, window_.MessageParent()); });
}

}  // namespace lumiflic
