#include "ui/app/camera_session.h"

#include <cstdio>

#include <wx/evtloop.h>
#include <wx/evtloopsrc.h>
#include <wx/menu.h>
#include <wx/translation.h>

#include "capture/demo_driver.h"
#include "effects/effects.h"
#include "res/camera_texts.h"
#include "ui/app/camera_messages.h"
#include "ui/app/command_ids.h"
#include "ui/dialogs/translations.h"

namespace lumiflic {

namespace {

// The demo camera for the camera menu, unless the program's cameras are it.
std::unique_ptr<DriverSource> MenuDemo(DriverSource& drivers) {
  if (dynamic_cast<DemoDriverSource*>(&drivers) != nullptr) return nullptr;
  return std::make_unique<DemoDriverSource>();
}

std::vector<DriverSource*> MenuSources(DriverSource& drivers, DriverSource* demo) {
  std::vector<DriverSource*> sources{&drivers};
  if (demo != nullptr) sources.push_back(demo);
  return sources;
}

}  // namespace

class CameraSession::NodeEventHandler final : public wxEventLoopSourceHandler {
 public:
  explicit NodeEventHandler(CameraSession& session) : session_(session) {}
  void OnReadWaiting() override { session_.OnNodeEvents(); }
  void OnWriteWaiting() override {}
  void OnExceptionWaiting() override {}

 private:
  CameraSession& session_;
};

CameraSession::CameraSession(wxEvtHandler& commands, ProgramState& state, DriverSource& drivers,
                             Prompter& prompter, SessionWindow& window)
    : state_(state),
      prompter_(prompter),
      window_(window),
      tickTimer_([this] { Tick(); }),
      returnTimer_([this] { LookForCamera(); }),
      cameraWake_([this] { Tick(); }),
      connection_(state.store, state.effects, *this, *this),
      demo_(MenuDemo(drivers)),
      choices_(MenuSources(drivers, demo_.get())) {
  connection_.memoryLimits = state_.memoryLimits;
  connection_.tickIntervalMs = state_.tickIntervalMs;
  connection_.SetEveryCameraFrame(state_.everyCameraFrame);
  commands.Bind(
      wxEVT_MENU, [this](wxCommandEvent&) { ChangeFormat(); }, kIdCameraFormat);
  commands.Bind(
      wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { e.Enable(connection_.IsOpen()); },
      kIdCameraFormat);
  commands.Bind(wxEVT_MENU, &CameraSession::OnChooseCamera, this, WxIdForCamera(0),
                WxIdForCamera(kCameraItemCount - 1));
  if (state_.nodeMonitor != nullptr && state_.nodeMonitor->Fd() >= 0) {
    nodeHandler_ = std::make_unique<NodeEventHandler>(*this);
    nodeSource_ = wxEventLoopBase::AddSourceForFD(state_.nodeMonitor->Fd(), nodeHandler_.get(),
                                                  wxEVENT_SOURCE_INPUT);
  }
}

CameraSession::~CameraSession() {
  delete nodeSource_;  // stops watching
  Close();
}

bool CameraSession::StartUp(DriverSource& drivers) {
  // A camera busy with another program (or otherwise shut) is named, before the
  // next one's format dialog; the program goes on with that one.
  std::vector<CameraRefusal> refused;
  std::unique_ptr<CaptureDriver> driver = ProbeDrivers(drivers, &refused);
  if (!driver) {
    // One box: each camera tried and why it did not open, then that the program ends.
    refusedAtStart_ = std::move(refused);
    EndWithoutCamera(OpenOutcome::kNoCamera);
    return false;
  }
  if (!refused.empty()) {
    TellRefused(refused, wxString::Format(_("Using %s."), CameraName(driver->Name())));
  }
  const OpenOutcome outcome = connection_.Open(std::move(driver), *this);
  if (outcome != OpenOutcome::kRunning) {
    EndWithoutCamera(outcome);
    return false;
  }
  window_.PictureSizeChanged();
  return true;
}

void CameraSession::Close() {
  returnTimer_.Stop();
  connection_.Close();
}

void CameraSession::TellRefused(const std::vector<CameraRefusal>& refused, const wxString& then) {
  wxString text = RefusalLines(refused);
  text += then;
  prompter_.MessageBox(text.Trim(), wxOK | wxICON_WARNING, window_.MessageParent());
}

std::string CameraSession::CurrentIdentity() const {
  if (connection_.driver() != nullptr) return connection_.driver()->Identity();
  return connection_.LostIdentity();
}

// --- the tick ---

void CameraSession::Tick() {
  if (state_.store.tickRunning) {
    // Inside the base notice's modal loop: the frame that woke this tick waits for
    // the next one, which the camera will not wake again.
    wakeMissed_ = true;
    return;
  }
  tickTime_ = std::chrono::steady_clock::now();
  tickGotFrame_ = false;
  RunFrameTick(state_.store, state_.effects, *this, kEffectTable, &state_.background);
  const CaptureDriver* driver = connection_.driver();
  const bool connected = driver != nullptr && driver->IsConnected();
  for (TickOutput* output : outputs_) output->AfterCycle(connected);
  FollowOutputs();
  if (wakeMissed_) {
    wakeMissed_ = false;
    if (connection_.FollowsCamera()) cameraWake_.Signal();
  }
}

void CameraSession::FollowOutputs() {
  bool everyFrame = false;
  for (const TickOutput* output : outputs_) everyFrame = everyFrame || output->TakesEveryFrame();
  connection_.SetOutputsOn(everyFrame);
}

void CameraSession::GrabFrame() {
  // The separate window shows the frame as it arrived, before the effect runs.
  tickGotFrame_ = connection_.GrabFrame();
  if (tickGotFrame_) window_.SourceArrived();
  // Unplugged: the picture stays, marked, and the ticks have stopped. A video node's
  // return is told by the node events; anything else is looked for by a slow timer.
  const CaptureDriver* driver = connection_.driver();
  const bool videoNode = driver != nullptr && driver->IsVideoNode();
  if (connection_.CheckLost()) {
    waitForNodes_ = videoNode && nodeSource_ != nullptr;
    if (waitForNodes_) {
      // Once now, for a node back before its events were being waited for.
      LookForCamera();
    } else {
      returnTimer_.Start(kReturnPollMs);
    }
    window_.Repaint();
  }
}

void CameraSession::NotifyBaseRegistered() {
  Box(res::kBaseRegisteredMessage, wxOK | wxICON_INFORMATION);
}

void CameraSession::RepaintNow() {
  window_.PaintNow();
  TickPicture picture;
  picture.tick = tickTime_;
  picture.captured =
      std::chrono::steady_clock::time_point(std::chrono::nanoseconds(connection_.LastCaptureNs()));
  picture.newFrame = tickGotFrame_;
  picture.cameraFps = connection_.CameraFps();
  for (TickOutput* output : outputs_) output->AfterTick(state_.store, picture);
}

// --- the camera menu, unplugging and the return ---

void CameraSession::FillCameraMenu(wxMenu& menu, const std::string& out) {
  while (menu.GetMenuItemCount() > 0) menu.Destroy(menu.FindItemByPosition(0));
  const std::vector<CameraChoice>& cameras = choices_.Refresh(CurrentIdentity());
  // The loopback device the picture goes out to is no camera to take it from.
  for (size_t i = 0; i < cameras.size() && i < size_t{kCameraItemCount}; ++i) {
    const std::string& name = cameras[i].name;
    if (!out.empty() && (name == out || name.rfind(out + ":", 0) == 0)) continue;
    wxMenuItem* item = menu.AppendCheckItem(WxIdForCamera(static_cast<int>(i)), CameraName(name));
    item->Check(cameras[i].current);
  }
}

void CameraSession::OnChooseCamera(wxCommandEvent& event) {
  const int index = CameraForWxId(event.GetId());
  if (index >= 0) SwitchCamera(static_cast<size_t>(index));
}

bool CameraSession::SwitchCamera(size_t index) {
  const std::vector<CameraChoice>& cameras = choices_.Choices();
  if (index >= cameras.size()) return false;
  const CameraChoice choice = cameras[index];
  if (choice.current && !connection_.IsLost()) return true;
  std::unique_ptr<CaptureDriver> driver = choices_.DriverFor(choice);
  if (!driver) return false;
  // The camera chosen must answer before anything of the current one changes.
  if (!driver->Connect()) {
    TellRefused({{driver->Name(), driver->Problem()}},
                connection_.IsOpen() ? _("The camera in use stays.") : wxString());
    return false;
  }
  const bool wasLost = connection_.IsLost();
  const OpenOutcome outcome = wasLost ? connection_.Open(std::move(driver), *this)
                                      : connection_.Switch(std::move(driver), *this);
  if (outcome == OpenOutcome::kRunning) {
    returnTimer_.Stop();
    waitForNodes_ = false;
  }
  return TakeUp(outcome);
}

bool CameraSession::ChangeFormat() {
  return TakeUp(connection_.Reformat(*this));
}

bool CameraSession::TakeUp(OpenOutcome outcome) {
  switch (outcome) {
    case OpenOutcome::kRunning:
      window_.PictureSizeChanged();
      window_.Repaint();
      return true;
    case OpenOutcome::kFormatRefused:  // what ran before runs on (the box has been shown)
    case OpenOutcome::kNoCamera:
      return false;
    case OpenOutcome::kFrameSizeUnsupported:
    case OpenOutcome::kOutOfMemory:
    case OpenOutcome::kTooLargeForMemory:
      EndWithoutCamera(outcome);
      return false;
  }
  return false;
}

void CameraSession::OnNodeEvents() {
  if (!state_.nodeMonitor->TakeChanges()) return;
  if (waitForNodes_ && connection_.IsLost()) LookForCamera();
}

void CameraSession::LookForCamera() {
  if (!connection_.IsLost()) {
    returnTimer_.Stop();
    waitForNodes_ = false;
    return;
  }
  std::unique_ptr<CaptureDriver> driver = choices_.FindAgain(connection_.LostIdentity());
  if (!driver || !driver->Connect()) return;
  // Back as it was: the same format, the base kept, no question.
  if (connection_.Resume(std::move(driver))) {
    returnTimer_.Stop();
    waitForNodes_ = false;
    window_.Repaint();
  }
}

void CameraSession::EndWithoutCamera(OpenOutcome outcome) {
  wxWindow* parent = window_.MessageParent();
  switch (outcome) {
    case OpenOutcome::kNoCamera: {
      // Said on stderr too: started from a terminal, the reasons can be copied from there.
      const wxString message = NoCameraMessage(refusedAtStart_);
      std::fprintf(stderr, "lumiflic: %s\n", message.utf8_str().data());
      prompter_.MessageBox(message, wxOK | wxICON_NONE, parent);
      break;
    }
    case OpenOutcome::kFrameSizeUnsupported:
      Box(res::kFrameSizeMessage, wxOK | wxICON_NONE);
      break;
    case OpenOutcome::kTooLargeForMemory: {
      const wxString message = MemoryRefusalMessage(connection_.LastMemoryRefusal());
      std::fprintf(stderr, "lumiflic: %s\n", message.utf8_str().data());
      prompter_.MessageBox(message, wxOK | wxICON_NONE, parent);
      break;
    }
    case OpenOutcome::kOutOfMemory:
      Box(res::kOutOfMemoryMessage, wxOK | wxICON_NONE);
      break;
    case OpenOutcome::kFormatRefused:  // the unsupported-format box has been shown
    case OpenOutcome::kRunning:
      break;
  }
  state_.exitStatus = 1;
  window_.CloseProgram();
}

// --- the start-up's questions and the tick timer, for the connection ---

bool CameraSession::ChooseFormat(CaptureDriver& driver) {
  return prompter_.ChooseFormat(window_.MessageParent(), driver);
}

void CameraSession::TellUnsupportedFormat() {
  Box(res::kUnsupportedFormatMessage, wxOK | wxICON_NONE);
}

void CameraSession::PromptBaseShot() {
  Box(res::kBaseShotMessage, wxOK | wxICON_INFORMATION);
}

void CameraSession::Start(uint32_t periodMs) {
  tickTimer_.Start(static_cast<int>(periodMs));
}

void CameraSession::Stop() {
  tickTimer_.Stop();
}

void CameraSession::TickSoon() {
  cameraWake_.Signal();
}

int CameraSession::Box(const char* text, long style) {
  return prompter_.MessageBox(Translate(text), style, window_.MessageParent());
}

}  // namespace lumiflic
