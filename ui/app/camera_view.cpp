#include "ui/app/camera_view.h"

#include "ui/app/virtual_camera_dialog.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <wx/dcclient.h>
#include <wx/display.h>
#include <wx/frame.h>
#include <wx/region.h>
#include <wx/settings.h>
#include <wx/translation.h>

#include "capture/demo_driver.h"
#include "effects/effects.h"
#include "effects/keys.h"
#include "pipeline/frame_cycle.h"
#include "res/camera_texts.h"
#include "ui/app/app_icon.h"
#include "ui/app/camera_messages.h"
#include "ui/app/command_ids.h"
#include "ui/app/effect_texts.h"
#include "ui/app/header_layout.h"
#include "ui/app/main_menu.h"
#include "ui/app/window_fit.h"
#include "ui/dialogs/interval_dialog.h"
#include "ui/dialogs/region_dialog.h"
#include "ui/dialogs/translations.h"

namespace lumiflic {

EffectKey EffectKeyFor(int code) {
  switch (code) {
    case WXK_LEFT:
      return EffectKey::kLeft;
    case WXK_UP:
      return EffectKey::kUp;
    case WXK_RIGHT:
      return EffectKey::kRight;
    case WXK_DOWN:
      return EffectKey::kDown;
    case 'R':
    case 'r':
      return EffectKey::kR;
    case 'G':
    case 'g':
      return EffectKey::kG;
    case 'B':
    case 'b':
      return EffectKey::kB;
    default:
      return EffectKey::kNone;
  }
}

namespace {

wxWindow* ShownTopLevel(wxWindow* w) {
  wxWindow* top = wxGetTopLevelParent(w);
  return top && top->IsShown() ? top : nullptr;
}

// The work area (the screen less panels and docks) of the display the window is on.
ScreenRect WorkArea(const wxWindow* window) {
  const int index = wxDisplay::GetFromWindow(window);
  const wxRect r =
      wxDisplay(index == wxNOT_FOUND ? 0u : static_cast<unsigned>(index)).GetClientArea();
  return {r.x, r.y, r.width, r.height};
}

// The main frame's outer size for a picture width: the client area the picture needs
// plus whatever the frame adds around it (menu bar, and the borders and title where a
// window manager draws them).
PictureWindowShape MainFrameShape(const wxWindow* frame, const FrameStore& store) {
  // Before the frame is shown its size is only what was asked for: nothing around.
  const wxSize around = frame->IsShown() ? frame->GetSize() - frame->GetClientSize() : wxSize(0, 0);
  return {store.width, store.height, res::kFrameClientExtraWidth + around.x,
          res::kFrameClientExtraHeight + around.y};
}

PictureWindowShape SourceWindowShape(const FrameStore& store) {
  return {store.width, store.height, res::kSeparateWindowExtraWidth,
          res::kSeparateWindowExtraHeight};
}

constexpr int kTickTimerId = 1;
constexpr int kReturnTimerId = 2;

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

// --- the separate window ---

SourceWindow::SourceWindow(const FrameStore& store, const wxPoint& position, const wxSize& size,
                           std::function<void()> onCloseButton)
    : wxFrame(nullptr, wxID_ANY, Translate(res::kSeparateWindowTitle), position, size,
              wxDEFAULT_FRAME_STYLE),
      store_(store),
      onCloseButton_(std::move(onCloseButton)) {
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, &SourceWindow::OnPaint, this);
  Bind(wxEVT_CLOSE_WINDOW, &SourceWindow::OnClose, this);
}

void SourceWindow::ShowCurrent() {
  Refresh(false);
  Update();
}

void SourceWindow::OnPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  ++paintCount_;
  const wxSize client = GetClientSize();
  if (store_.configured()) {
    const wxBitmap& bitmap =
        picture_.Render(store_.current.data(), store_.width, store_.height, client.x, client.y);
    if (bitmap.IsOk()) {
      dc.DrawBitmap(bitmap, 0, 0);
      return;
    }
  }
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
  dc.DrawRectangle(wxPoint(0, 0), client);
}

void SourceWindow::OnClose(wxCloseEvent& event) {
  // The close button does what the menu command does: the program takes the window
  // down (and the menu's mark with it) after this event.
  if (event.CanVeto()) {
    event.Veto();
    if (onCloseButton_) CallAfter([this] { onCloseButton_(); });
    return;
  }
  event.Skip();
}

CameraView::CameraView(wxWindow* frame, ProgramState& state, DriverSource& drivers,
                       Prompter& prompter, std::string dumpPath)
    : wxWindow(frame, wxID_ANY, wxPoint(0, 0), wxSize(0, 0),
               wxBORDER_SUNKEN | wxWANTS_CHARS | wxFULL_REPAINT_ON_RESIZE),
      state_(state),
      prompter_(prompter),
      timer_(this, kTickTimerId),
      returnTimer_(this, kReturnTimerId),
      connection_(state.store, state.effects, *this, *this),
      demo_(MenuDemo(drivers)),
      choices_(MenuSources(drivers, demo_.get())),
      virtualCamera_(state.loopback != nullptr ? *state.loopback : KernelLoopbackSyscalls()),
      virtualCameraDevice_(state.virtualCamera.value_or(std::string())),
      dumpPath_(std::move(dumpPath)),
      flashTimer_([this] {
        flashing_ = false;
        Refresh(false);
      }),
      noticeTimer_([this] {
        notice_.clear();
        shortNotice_.clear();
        RefreshRect(wxRect(0, 0, GetClientSize().x, kPictureTop), false);
      }),
      // The elapsed time goes on between ticks as long as they may be.
      markTimer_([this] { RefreshRect(wxRect(0, 0, GetClientSize().x, kPictureTop), false); }) {
  // Every pixel is painted once per paint: the background is never erased.
  SetBackgroundStyle(wxBG_STYLE_PAINT);

  Bind(wxEVT_TIMER, &CameraView::OnTimer, this, kTickTimerId);
  Bind(wxEVT_TIMER, &CameraView::OnReturnTimer, this, kReturnTimerId);
  Bind(wxEVT_MENU, &CameraView::OnChooseCamera, this, WxIdForCamera(0),
       WxIdForCamera(kCameraItemCount - 1));
  Bind(wxEVT_PAINT, &CameraView::OnPaint, this);
  Bind(wxEVT_ERASE_BACKGROUND, &CameraView::OnEraseBackground, this);

  Bind(wxEVT_KEY_DOWN, &CameraView::OnKeyDown, this);
  Bind(wxEVT_KEY_UP, &CameraView::OnKeyUp, this);

  for (int mode = 0; mode < kEffectModeCount; ++mode) {
    const auto m = static_cast<EffectMode>(mode);
    effectNames_[mode] = EffectName(m);
    effectHints_[mode] = EffectHint(m);
    nameWidths_[mode] = GetTextExtent(effectNames_[mode]).x;
    hintWidths_[mode] = effectHints_[mode].empty() ? 0 : GetTextExtent(effectHints_[mode]).x;
    hintX_[mode] = HintX(nameWidths_[mode]);
  }

  const int lastEffect = WxIdForEffect(kEffectModeCount - 1);
  Bind(wxEVT_MENU, &CameraView::OnSelectEffect, this, WxIdForEffect(0), lastEffect);
  Bind(wxEVT_UPDATE_UI, &CameraView::OnUpdateSelectEffect, this, WxIdForEffect(0), lastEffect);
  Bind(wxEVT_MENU, &CameraView::OnToggleSeparateWindow, this, kIdSeparateWindow);
  Bind(wxEVT_UPDATE_UI, &CameraView::OnUpdateSeparateWindow, this, kIdSeparateWindow);
  Bind(wxEVT_MENU, &CameraView::OnToggleVirtualCamera, this, kIdVirtualCamera);
  Bind(wxEVT_UPDATE_UI, &CameraView::OnUpdateVirtualCamera, this, kIdVirtualCamera);

  Bind(wxEVT_MENU, &CameraView::OnSetTickInterval, this, kIdSetTickInterval);
  Bind(wxEVT_MENU, &CameraView::OnSetRegion, this, kIdSetRegion);
  Bind(wxEVT_MENU, &CameraView::OnReregisterBase, this, kIdReregisterBase);

  Bind(wxEVT_MENU, &CameraView::OnTakePhoto, this, kIdTakePhoto);
  Bind(wxEVT_UPDATE_UI, &CameraView::OnUpdateTakePhoto, this, kIdTakePhoto);
  Bind(wxEVT_MENU, &CameraView::OnToggleRecording, this, kIdToggleRecording);
  Bind(wxEVT_UPDATE_UI, &CameraView::OnUpdateToggleRecording, this, kIdToggleRecording);
  // The saver's thread only queues the news; it is read on this thread.
  recording_ = std::make_unique<RecordingControl>(FolderEnvironment::FromProcess(),
                                                  [this] { CallAfter(&CameraView::OnPhotoSaved); });

  OnCreate(drivers);
}

CameraView::~CameraView() {
  OnDestroy();
}

void CameraView::OnCreate(DriverSource& drivers) {
  if (auto* frame = dynamic_cast<wxTopLevelWindow*>(wxGetTopLevelParent(this))) {
    frame->SetIcons(AppIconBundle());
  }
  connection_.memoryLimits = state_.memoryLimits;
  // A camera busy with another program (or otherwise shut) is named, before the
  // next one's format dialog; the program goes on with that one.
  std::vector<CameraRefusal> refused;
  std::unique_ptr<CaptureDriver> driver = ProbeDrivers(drivers, &refused);
  if (!driver) {
    // One box: each camera tried and why it did not open, then that the program ends.
    refusedAtStart_ = std::move(refused);
    EndWithoutCamera(OpenOutcome::kNoCamera);
    return;
  }
  if (!refused.empty()) {
    TellRefused(refused, wxString::Format(_("Using %s."), CameraName(driver->Name())));
  }
  const OpenOutcome outcome = connection_.Open(std::move(driver), *this);
  if (outcome != OpenOutcome::kRunning) {
    EndWithoutCamera(outcome);
    return;
  }
  FitFrame();
  KeepFrameOnScreen();
  // The frame's decorations (title, borders, menu bar) are known only once it is
  // shown: the first fit leaves them out, and the frame is fitted again then.
  if (wxWindow* frame = wxGetTopLevelParent(this); frame != nullptr && !frame->IsShown()) {
    frame->Bind(wxEVT_SHOW, [this, frame](wxShowEvent& event) {
      event.Skip();
      if (!event.IsShown() || refittedOnShow_) return;
      refittedOnShow_ = true;
      frame->CallAfter([this] {
        if (source_ != nullptr || !state_.store.configured()) return;
        FitFrame();
        KeepFrameOnScreen();
      });
    });
  }
  // After the start-up, so that its boxes come in their order.
  if (state_.virtualCamera) CallAfter([this] { TurnOnVirtualCamera(virtualCameraDevice_); });
}

void CameraView::TellRefused(const std::vector<CameraRefusal>& refused, const wxString& then) {
  wxString text = RefusalLines(refused);
  text += then;
  prompter_.MessageBox(text.Trim(), wxOK | wxICON_WARNING, MessageParent());
}

std::string CameraView::CurrentIdentity() const {
  if (connection_.driver() != nullptr) return connection_.driver()->Identity();
  return connection_.LostIdentity();
}

// --- the camera menu, unplugging and the return ---

void CameraView::FillCameraMenu(wxMenu& menu) {
  while (menu.GetMenuItemCount() > 0) menu.Destroy(menu.FindItemByPosition(0));
  const std::vector<CameraChoice>& cameras = choices_.Refresh(CurrentIdentity());
  // The loopback device the picture goes out to is no camera to take it from.
  const std::string out = virtualCamera_.On() ? virtualCamera_.Path() : std::string();
  for (size_t i = 0; i < cameras.size() && i < size_t{kCameraItemCount}; ++i) {
    const std::string& name = cameras[i].name;
    if (!out.empty() && (name == out || name.rfind(out + ":", 0) == 0)) continue;
    wxMenuItem* item = menu.AppendCheckItem(WxIdForCamera(static_cast<int>(i)), CameraName(name));
    item->Check(cameras[i].current);
  }
}

void CameraView::OnChooseCamera(wxCommandEvent& event) {
  const int index = CameraForWxId(event.GetId());
  if (index >= 0) SwitchCamera(static_cast<size_t>(index));
}

bool CameraView::SwitchCamera(size_t index) {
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
  switch (outcome) {
    case OpenOutcome::kRunning:
      returnTimer_.Stop();
      if (source_ != nullptr) {
        // The new size, placed again beside the main window.
        source_->SetSize(PlaceSourceWindow());
      } else {
        FitFrame();
        KeepFrameOnScreen();
      }
      Refresh();
      return true;
    case OpenOutcome::kFormatRefused:  // the current camera runs on (the box has been shown)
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

void CameraView::OnReturnTimer(wxTimerEvent&) {
  if (!connection_.IsLost()) {
    returnTimer_.Stop();
    return;
  }
  std::unique_ptr<CaptureDriver> driver = choices_.FindAgain(connection_.LostIdentity());
  if (!driver || !driver->Connect()) return;
  // Back as it was: the same format, the base kept, no question.
  if (connection_.Resume(std::move(driver))) {
    returnTimer_.Stop();
    Refresh();
  }
}

void CameraView::EndWithoutCamera(OpenOutcome outcome) {
  switch (outcome) {
    case OpenOutcome::kNoCamera: {
      // Said on stderr too: started from a terminal, the reasons can be copied from there.
      const wxString message = NoCameraMessage(refusedAtStart_);
      std::fprintf(stderr, "lumiflic: %s\n", message.utf8_str().data());
      prompter_.MessageBox(message, wxOK | wxICON_NONE, MessageParent());
      break;
    }
    case OpenOutcome::kFrameSizeUnsupported:
      Box(res::kFrameSizeMessage, wxOK | wxICON_NONE);
      break;
    case OpenOutcome::kTooLargeForMemory: {
      const wxString message = MemoryRefusalMessage(connection_.LastMemoryRefusal());
      std::fprintf(stderr, "lumiflic: %s\n", message.utf8_str().data());
      prompter_.MessageBox(message, wxOK | wxICON_NONE, MessageParent());
      break;
    }
    case OpenOutcome::kOutOfMemory:
      Box(res::kOutOfMemoryMessage, wxOK | wxICON_NONE);
      break;
    case OpenOutcome::kFormatRefused:  // the unsupported-format box has been shown
    case OpenOutcome::kRunning:
      break;
  }
  EndProgram();
}

void CameraView::EndProgram() {
  state_.exitStatus = 1;
  wxWindow* frame = wxGetTopLevelParent(this);
  if (frame != nullptr) frame->CallAfter([frame] { frame->Close(); });
}

void CameraView::OnDestroy() {
  if (closed_) return;
  closed_ = true;
  returnTimer_.Stop();
  // The clip is finished before the camera goes; no box, the window is closing.
  flashTimer_.Stop();
  noticeTimer_.Stop();
  markTimer_.Stop();
  recording_.reset();
  virtualCamera_.TurnOff();
  connection_.Close();
  if (source_ != nullptr) {
    source_->Destroy();
    source_ = nullptr;
  }
}

// --- the start-up's questions and the tick timer, for the connection ---

bool CameraView::ChooseFormat(CaptureDriver& driver) {
  return prompter_.ChooseFormat(MessageParent(), driver);
}

void CameraView::TellUnsupportedFormat() {
  Box(res::kUnsupportedFormatMessage, wxOK | wxICON_NONE);
}

void CameraView::PromptBaseShot() {
  Box(res::kBaseShotMessage, wxOK | wxICON_INFORMATION);
}

void CameraView::Start(uint32_t periodMs) {
  timer_.Start(static_cast<int>(periodMs));
}

void CameraView::Stop() {
  timer_.Stop();
}

int CameraView::Box(const char* text, long style) {
  return prompter_.MessageBox(Translate(text), style, MessageParent());
}

wxWindow* CameraView::MessageParent() const {
  return ShownTopLevel(const_cast<CameraView*>(this));
}

int32_t CameraView::FittingPictureWidth() const {
  const wxWindow* frame = wxGetTopLevelParent(const_cast<CameraView*>(this));
  const FrameStore& store = state_.store;
  if (frame == nullptr || !store.configured()) return 0;
  const ScreenRect area = WorkArea(frame);
  // Never below one column: a screen too small for any picture still gets a window.
  return std::max<int32_t>(
      1, lumiflic::FittingPictureWidth(MainFrameShape(frame, store), area.width, area.height));
}

void CameraView::FitFrame(int32_t pictureWidth) {
  wxWindow* frame = wxGetTopLevelParent(this);
  const FrameStore& store = state_.store;
  if (frame == nullptr || !store.configured()) return;
  const int32_t pw = pictureWidth > 0 ? pictureWidth : FittingPictureWidth();
  // The client area holds the picture two pixels wider and the text row above it.
  frame->SetClientSize(pw + res::kFrameClientExtraWidth,
                       static_cast<int32_t>(int64_t{pw} * store.height / store.width) +
                           res::kFrameClientExtraHeight);
}

wxRect CameraView::PlaceSourceWindow() {
  wxWindow* frame = wxGetTopLevelParent(this);
  const wxPoint at = frame->GetPosition();
  const WindowPlan plan =
      PlanSeparateWindow(MainFrameShape(frame, state_.store), SourceWindowShape(state_.store), at.x,
                         at.y, FittingPictureWidth(), WorkArea(frame));
  FitFrame(plan.mainPictureWidth);
  wxPoint position(plan.separate.x, plan.separate.y);
  if (plan.place == WindowPlan::Place::kDefault) {
    // No room beside the main window: where it always opened.
    const wxRect view = GetScreenRect();
    position = wxPoint(view.GetLeft() + res::kSeparateWindowOffsetX, view.GetTop());
  }
  return {position, wxSize(plan.separate.width, plan.separate.height)};
}

void CameraView::KeepFrameOnScreen() {
  wxWindow* frame = wxGetTopLevelParent(this);
  if (frame == nullptr) return;
  const ScreenRect area = WorkArea(frame);
  const wxRect r = frame->GetRect();
  const int x = std::max(area.x, std::min(r.x, area.Right() - r.width));
  const int y = std::max(area.y, std::min(r.y, area.Bottom() - r.height));
  if (x != r.x || y != r.y) frame->Move(x, y);
}

// --- the tick and the painting ---

void CameraView::OnTimer(wxTimerEvent& event) {
  tickTime_ = std::chrono::steady_clock::now();
  RunFrameTick(state_.store, state_.effects, *this, kEffectTable);
  if (recording_ != nullptr && recording_->recording()) {
    const CaptureDriver* driver = connection_.driver();
    if (driver == nullptr || !driver->IsConnected()) {
      EndRecording(recording_->StopRecording(), _("The camera was lost."));
    }
  }
  event.Skip();
}

void CameraView::OnPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  ++paintCount_;
  const wxSize client = GetClientSize();
  const FrameStore& store = state_.store;
  const PictureRect pic = store.configured()
                              ? FittedPicture(client.x, client.y, store.width, store.height)
                              : PictureGeometry(client.x);
  lastPicture_ = pic;

  lastPaintDrewPicture_ = false;
  if (store.configured()) {
    const wxBitmap& bitmap =
        picture_.Render(store.output.data(), store.width, store.height, pic.width, pic.height);
    if (bitmap.IsOk()) {
      dc.DrawBitmap(bitmap, pic.x, pic.y);
      lastPaintDrewPicture_ = true;
    }
    if (flashing_) {
      dc.SetPen(*wxTRANSPARENT_PEN);
      dc.SetBrush(*wxWHITE_BRUSH);
      dc.DrawRectangle(pic.x, pic.y, pic.width, pic.height);
    }
  }

  // Nothing is drawn over the picture from here on.
  wxRegion outside(0, 0, client.x, client.y);
  outside.Subtract(wxRect(pic.x, pic.y, pic.width, pic.height));
  if (!outside.IsEmpty()) {
    dc.SetDeviceClippingRegion(outside);
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
    dc.DrawRectangle(0, 0, client.x, client.y);

    lastPaintMarkedUnplugged_ = connection_.IsLost();
    if (connection_.IsLost()) {
      dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
      dc.SetFont(GetFont().Bold());
      dc.SetTextForeground(*wxRED);
      dc.DrawText(_("The camera was unplugged"), kNameX, kTextY);
      PaintStatus(dc, client, nullptr);
    } else {
      PaintStatus(dc, client, FindEffect(state_.effects.mode));
    }
    dc.DestroyClippingRegion();
  }
}

void CameraView::OnEraseBackground(wxEraseEvent&) {}

// --- keys ---

void CameraView::OnKeyDown(wxKeyEvent& event) {
  // The toolkit takes no plain key as a menu accelerator: the photo's key is the
  // view's (the menu only shows it).
  if (event.GetKeyCode() == WXK_SPACE && !event.HasAnyModifiers()) {
    wxCommandEvent photo(wxEVT_MENU, kIdTakePhoto);
    OnTakePhoto(photo);
    return;
  }
  // Keys with Ctrl or Alt are commands (Ctrl+R records, Alt opens the menus), never
  // the colour switch's channel keys.
  if (!event.ControlDown() && !event.AltDown()) {
    HandleKeyDown(state_.effects, EffectKeyFor(event.GetKeyCode()));
  }
  event.Skip();
}

void CameraView::OnKeyUp(wxKeyEvent& event) {
  // The File menu's keys are released: the next press is a new command.
  if (event.GetKeyCode() == WXK_SPACE) photoKeyHeld_ = false;
  if (event.GetKeyCode() == 'R' || event.GetKeyCode() == 'r') recordKeyHeld_ = false;
  // A release always counts: the key may have been pressed before Ctrl or Alt.
  HandleKeyUp(state_.effects, EffectKeyFor(event.GetKeyCode()));
  event.Skip();
}

// --- effect commands and their marks ---

void CameraView::OnSelectEffect(wxCommandEvent& event) {
  const int mode = EffectForWxId(event.GetId());
  if (mode >= 0) state_.effects.mode = static_cast<EffectMode>(mode);
}

void CameraView::OnUpdateSelectEffect(wxUpdateUIEvent& event) {
  event.Check(EffectForWxId(event.GetId()) == static_cast<int>(state_.effects.mode));
}

// --- separate window ---

void CameraView::OnToggleSeparateWindow(wxCommandEvent&) {
  ToggleSeparateWindow();
}

void CameraView::ToggleSeparateWindow() {
  connection_.StopTickTimer();
  if (source_ != nullptr) {
    source_->Destroy();
    source_ = nullptr;
  } else if (state_.store.configured()) {
    const wxRect place = PlaceSourceWindow();
    source_ = new SourceWindow(state_.store, place.GetPosition(), place.GetSize(), [this] {
      if (source_ != nullptr) ToggleSeparateWindow();
    });
    source_->ShowWithoutActivating();
  }
  if (source_ == nullptr) {
    FitFrame();
    KeepFrameOnScreen();
  }
  connection_.StartTickTimer();
}

void CameraView::OnUpdateSeparateWindow(wxUpdateUIEvent& event) {
  event.Check(source_ != nullptr);
}

// --- settings ---

void CameraView::OnSetTickInterval(wxCommandEvent&) {
  connection_.StopTickTimer();
  {
    IntervalDialog dialog(MessageParent());
    dialog.interval = connection_.tickIntervalMs;
    if (dialog.ShowModal() == wxID_OK) {
      connection_.tickIntervalMs = static_cast<uint16_t>(dialog.interval & 0xFFFF);
    }
  }
  connection_.StartTickTimer();
}

void CameraView::OnSetRegion(wxCommandEvent&) {
  connection_.StopTickTimer();
  FrameStore& store = state_.store;
  // Without a picture there is nothing to draw a region on.
  if (store.configured()) {
    // The dialog keeps its own copy of the still.
    RegionDialog dialog(MessageParent(), store.current.data(), store.width, store.height,
                        store.region);
    if (dialog.ShowModal() == wxID_OK) store.region = dialog.registered;
  }
  connection_.StartTickTimer();
}

void CameraView::OnReregisterBase(wxCommandEvent&) {
  // The ticks go on under both boxes; the count starts over only once the scene
  // has been cleared.
  if (Box(res::kReregisterQuestion, wxYES_NO | wxICON_QUESTION) != wxYES) return;
  Box(res::kBaseShotMessage, wxOK | wxICON_INFORMATION);
  RestartBaseRegistration(state_.store);
}

// --- the frame cycle's outward calls ---

void CameraView::GrabFrame() {
  // The separate window shows the frame as it arrived, before the effect runs.
  if (connection_.GrabFrame() && source_ != nullptr) source_->ShowCurrent();
  // Unplugged: the picture stays, marked, and only a slow timer looks for the
  // camera; the ticks have stopped.
  if (connection_.CheckLost()) {
    returnTimer_.Start(kReturnPollMs);
    Refresh();
  }
}

void CameraView::NotifyBaseRegistered() {
  Box(res::kBaseRegisteredMessage, wxOK | wxICON_INFORMATION);
}

void CameraView::RepaintNow() {
  ++tickCount_;
  Refresh(true);
  Update();
  if (!dumpPath_.empty()) DumpOutput();
  // The painted picture is final here; the recorder only copies it.
  if (recording_ != nullptr && recording_->recording()) {
    if (auto ended = recording_->AfterTick(state_.store, tickTime_)) EndRecording(*ended);
  }
  if (auto fault = virtualCamera_.AfterTick(state_.store)) {
    // Told after the tick, so that the ticks go on while the box is open.
    const wxString text = VirtualCameraFaultText(*fault);
    CallAfter([this, text] { prompter_.MessageBox(text, wxOK | wxICON_WARNING, MessageParent()); });
  }
}

// --- the virtual camera ---

void CameraView::TurnOnVirtualCamera(const std::string& device) {
  const auto fault = virtualCamera_.TurnOn(device, state_.store);
  if (!fault) return;
  if (fault->kind == LoopbackFaultKind::kNoDevice && fault->path.empty()) {
    prompter_.ShowVirtualCameraSetup(MessageParent());
  } else {
    prompter_.MessageBox(VirtualCameraFaultText(*fault), wxOK | wxICON_WARNING, MessageParent());
  }
}

void CameraView::OnToggleVirtualCamera(wxCommandEvent&) {
  if (virtualCamera_.On()) {
    virtualCamera_.TurnOff();
  } else {
    TurnOnVirtualCamera(virtualCameraDevice_);
  }
}

void CameraView::OnUpdateVirtualCamera(wxUpdateUIEvent& event) {
  event.Enable(state_.store.configured());
  event.Check(virtualCamera_.On());
}

// Writes the picture just painted and where it is on the screen, for a test that
// compares it with a screenshot. Replaced atomically, so a reader never sees half.
void CameraView::DumpOutput() {
  const FrameStore& store = state_.store;
  if (!store.configured()) return;
  const wxPoint origin = ClientToScreen(wxPoint(0, 0));
  const wxSize client = GetClientSize();
  const std::string tmp = dumpPath_ + ".tmp";
  FILE* f = std::fopen(tmp.c_str(), "wb");
  if (f == nullptr) return;
  std::fprintf(f, "LUMIFLIC-DUMP tick=%u mode=%d width=%u height=%u x=%d y=%d cw=%d ch=%d\n",
               tickCount_, static_cast<int>(state_.effects.mode), store.width, store.height,
               origin.x, origin.y, client.x, client.y);
  const bool ok =
      std::fwrite(store.output.data(), 1, store.PictureBytes(), f) == store.PictureBytes();
  if (std::fclose(f) == 0 && ok) std::rename(tmp.c_str(), dumpPath_.c_str());
}

// --- photos and clips ---

namespace {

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

// Why, in the user's terms.
wxString ReasonText(const RecordingError& error) {
  const wxString detail = wxString::FromUTF8(error.detail);
  wxString text;
  switch (error.fault) {
    case RecordingFault::kNone:
      return {};
    case RecordingFault::kFolder:
      text = wxString::Format(_("The folder %s cannot be written to."), detail);
      break;
    case RecordingFault::kDiskFull:
      return _("The disk is full.");
    case RecordingFault::kWrite:
      text = wxString::Format(_("The file %s could not be written."), detail);
      break;
    case RecordingFault::kEncoderMissing:
      return _("This system's libavcodec has no VP8 video encoder (libvpx).");
    case RecordingFault::kEncoder:
      return wxString::Format(_("The video encoder failed: %s"), detail);
    case RecordingFault::kNoPicture:
      return error.detail.empty() ? _("There is no picture to save yet.")
                                  : _("The camera's picture changed its size.");
  }
  if (error.errnum != 0) text += " (" + wxString::FromUTF8(std::strerror(error.errnum)) + ")";
  return text;
}

}  // namespace

wxString CameraView::RecordingMark() const {
  if (recording_ == nullptr || !recording_->recording()) return {};
  const int64_t ms = recording_->ElapsedMs(std::chrono::steady_clock::now());
  return wxString::Format(_("REC %s"), wxString::FromUTF8(FormatElapsed(ms)));
}

bool CameraView::Repeated(std::chrono::steady_clock::time_point& last, bool& held) {
  const auto now = std::chrono::steady_clock::now();
  const bool repeated = held && now - last < kSamePressMs;
  last = now;
  held = true;
  return repeated;
}

void CameraView::OnTakePhoto(wxCommandEvent&) {
  if (recording_ == nullptr || Repeated(lastPhotoCommand_, photoKeyHeld_)) return;
  RecordingError error;
  if (recording_->TakePhoto(state_.store, &error)) {
    flashing_ = true;
    flashTimer_.StartOnce(kFlashMs);
    Refresh(false);
  } else if (error) {
    TellFault(_("The photo could not be saved."), error);
  }
}

void CameraView::OnUpdateTakePhoto(wxUpdateUIEvent& event) {
  event.Enable(state_.store.configured());
}

void CameraView::OnToggleRecording(wxCommandEvent&) {
  if (recording_ == nullptr || Repeated(lastRecordCommand_, recordKeyHeld_)) return;
  if (recording_->recording()) {
    EndRecording(recording_->StopRecording());
  } else {
    StartRecording();
  }
}

void CameraView::OnUpdateToggleRecording(wxUpdateUIEvent& event) {
  const bool on = recording_ != nullptr && recording_->recording();
  event.SetText((on ? _("Stop &Recording") : _("Start &Recording")) + kToggleRecordingKey);
  event.Enable(on || state_.store.configured());
}

void CameraView::StartRecording() {
  if (RecordingError error =
          recording_->StartRecording(state_.store, std::chrono::steady_clock::now())) {
    TellFault(_("The recording could not be started."), error);
    return;
  }
  notice_.clear();
  markTimer_.Start(500);
  Refresh(false);
}

void CameraView::EndRecording(const ClipSummary& summary, const wxString& why) {
  markTimer_.Stop();
  RefreshRect(wxRect(0, 0, GetClientSize().x, kPictureTop), false);
  if (summary.path.empty() && !summary.error && why.empty()) return;
  const wxString name = ShownPath(summary.path);
  if (why.empty() && !summary.error) {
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

void CameraView::OnPhotoSaved() {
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

void CameraView::ShowNotice(const wxString& text, const wxString& shorter) {
  notice_ = text;
  shortNotice_ = shorter;
  noticeTimer_.StartOnce(kNoticeMs);
  RefreshRect(wxRect(0, 0, GetClientSize().x, kPictureTop), false);
}

void CameraView::TellFault(const wxString& what, const RecordingError& error,
                           const std::filesystem::path& kept) {
  wxString text = what;
  if (const wxString reason = ReasonText(error); !reason.empty()) text += "\n\n" + reason;
  if (!kept.empty()) {
    text += "\n\n" +
            wxString::Format(_("What was recorded until then is saved in %s."), FromPath(kept));
  }
  CallAfter([this, text] { prompter_.MessageBox(text, wxOK | wxICON_WARNING, MessageParent()); });
}

// The header row: the effect's name and hint at the left, the recording mark and
// elapsed time and the saved file's notice at the right, each whole (LayOutHeader);
// the window's size stays as it is.
void CameraView::PaintStatus(wxDC& dc, const wxSize& client, const EffectInfo* effect) {
  const wxString mark = RecordingMark();
  dc.SetFont(GetFont());
  dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
  const wxSize markExtent = mark.empty() ? wxSize() : dc.GetTextExtent(mark);
  const int radius = markExtent.y / 3;
  const int markWidth = mark.empty() ? 0 : markExtent.x + 2 * radius + 4;
  // The notice with the saved file's whole folder, or its last folder where the row is
  // too narrow for that.
  const wxString& notice =
      notice_.empty() || dc.GetTextExtent(notice_).x <= client.x - 10 || shortNotice_.empty()
          ? notice_
          : shortNotice_;
  const int noticeWidth = notice.empty() ? 0 : dc.GetTextExtent(notice).x;
  const size_t mode = effect != nullptr ? static_cast<size_t>(effect->mode) : 0;
  const HeaderLayout l =
      LayOutHeader(client.x, effect != nullptr ? nameWidths_[mode] : 0, hintX_[mode],
                   effect != nullptr && !effectHints_[mode].empty() ? hintWidths_[mode] : 0,
                   markWidth, noticeWidth);
  lastHeader_ = l;
  dc.SetTextForeground(*wxBLACK);
  if (l.showName) dc.DrawText(effectNames_[mode], kNameX, kTextY);
  if (l.showHint) dc.DrawText(effectHints_[mode], l.hintX, kTextY);
  if (l.showNotice) dc.DrawText(notice, l.noticeX, kTextY);
  if (l.showMark) {
    const wxColour red(220, 0, 0);
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(red));
    dc.DrawCircle(l.markX + radius, kTextY + markExtent.y / 2, radius);
    dc.SetTextForeground(red);
    dc.DrawText(mark, l.markX + 2 * radius + 4, kTextY);
  }
}

}  // namespace lumiflic
