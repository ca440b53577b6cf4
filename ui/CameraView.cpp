/*
 * Shows the live camera picture and lets the user steer the effects. Each timer tick runs the
 * frame cycle, which calls back into the view to grab a frame, report a registered base and
 * repaint. The frame store and effect state live in the program state and are shared by ticks,
 * painting, keys, menu commands and the separate window. Commands that swap the separate window,
 * change the interval or edit the region stop the tick timer first and start it again afterwards.
 * Construction ends by opening the camera, and OnDestroy releases everything once.
 */
#include "ui/CameraView.h"

#include "ui/VirtualCameraDlg.h"

#include <cstdio>

#include <wx/dcclient.h>
#include <wx/frame.h>
#include <wx/region.h>
#include <wx/settings.h>

#include "effects/effects.h"
#include "effects/keys.h"
#include "pipeline/frame_cycle.h"
#include "res/camera_texts.h"
#include "res/resource.h"
#include "ui/EditSP.h"
#include "ui/SettingDlg.h"
#include "ui/app_icon.h"
#include "ui/command_ids.h"
#include "ui/effect_texts.h"
#include "ui/translations.h"

using namespace lumiflic;

namespace lumiflic {

EffectKey EffectKeyFor(int code) {
  // wxWidgets reports letters in key-down and key-up events as capitals; the small letters are
  // accepted too, so character codes map the same way.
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
  // A hidden frame counts as none. Boxes raised while the view is being constructed come before
  // the frame is shown, and so get a null parent instead of an invisible one.
  wxWindow* top = wxGetTopLevelParent(w);
  return top && top->IsShown() ? top : nullptr;
}

}  // namespace

// --- the separate window ---

SourceWindow::SourceWindow(const FrameStore& store, const wxPoint& position, const wxSize& size)
    : wxFrame(nullptr, wxID_ANY, Translate(res::kSeparateWindowTitle), position, size,
              wxDEFAULT_FRAME_STYLE),
      store_(store) {
  // With this style nothing is erased beforehand, so OnPaint has to cover the whole client area:
  // with the stretched picture, or with a plain fill when there is none.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  EnableCloseButton(false);
  Bind(wxEVT_PAINT, &SourceWindow::OnPaint, this);
  Bind(wxEVT_CLOSE_WINDOW, &SourceWindow::OnClose, this);
}

void SourceWindow::ShowCurrent() {
  Refresh(false);
  // Paints before returning rather than when the event loop gets round to it, so the window shows
  // the store as it is at this call.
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
  // Only the program takes this window down (the toggle or the teardown).
  if (event.CanVeto()) {
    event.Veto();
    return;
  }
  // A close that cannot be vetoed goes on to the toolkit's default handler, which destroys the
  // window. Destroy(), which the view uses, sends no close event and so never meets the veto
  // above.
  event.Skip();
}

}  // namespace lumiflic

// wxWANTS_CHARS brings the arrow keys to this window instead of leaving them to dialog-style
// navigation. The full repaint on resize is needed because the picture's rectangle follows the
// client width, so a new width can move all of it.
CCameraView::CCameraView(wxWindow* frame, ProgramState& state, DriverSource& drivers,
                         Prompter& prompter, std::string dumpPath)
    : wxWindow(frame, wxID_ANY, wxPoint(0, 0), wxSize(0, 0),
               wxBORDER_SUNKEN | wxWANTS_CHARS | wxFULL_REPAINT_ON_RESIZE),
      state_(state),
      prompter_(prompter),
      timer_(this),
      connection_(state.store, state.effects, *this, *this),
      virtualCamera_(state.loopback != nullptr ? *state.loopback : KernelLoopbackSyscalls()),
      virtualCameraDevice_(state.virtualCamera.value_or(std::string())),
      dumpPath_(std::move(dumpPath)) {
  // Every pixel is painted once per paint: the background is never erased.
  SetBackgroundStyle(wxBG_STYLE_PAINT);

  Bind(wxEVT_TIMER, &CCameraView::OnTimer, this);
  Bind(wxEVT_PAINT, &CCameraView::OnPaint, this);
  Bind(wxEVT_ERASE_BACKGROUND, &CCameraView::OnEraseBkgnd, this);

  Bind(wxEVT_KEY_DOWN, &CCameraView::OnKeyDown, this);
  Bind(wxEVT_KEY_UP, &CCameraView::OnKeyUp, this);

  // Text extents are measured with the window's current font, the same one OnPaint selects. If the
  // font were changed later, the hint positions would have to be worked out again.
  for (int mode = 0; mode < kEffectModeCount; ++mode) {
    const auto m = static_cast<EffectMode>(mode);
    effectNames_[mode] = EffectName(m);
    effectHints_[mode] = EffectHint(m);
    hintX_[mode] = HintX(GetTextExtent(effectNames_[mode]).x);
  }

  // One handler serves the whole range from the first id to the last, so the effect ids must form
  // one unbroken rising run; EffectForWxId turns an id back into its mode.
  const int lastEffect = WxIdForEffect(kEffectModeCount - 1);
  Bind(wxEVT_MENU, &CCameraView::OnSelectEffect, this, WxIdForEffect(0), lastEffect);
  Bind(wxEVT_UPDATE_UI, &CCameraView::OnUpdateSelectEffect, this, WxIdForEffect(0), lastEffect);
  Bind(wxEVT_MENU, &CCameraView::OnToggleSeparateWindow, this,
       WxIdForCommand(res::ID_SEPARATE_WINDOW));
  Bind(wxEVT_UPDATE_UI, &CCameraView::OnUpdateSeparateWindow, this,
       WxIdForCommand(res::ID_SEPARATE_WINDOW));
  Bind(wxEVT_MENU, &CCameraView::OnToggleVirtualCamera, this,
       WxIdForCommand(res::ID_VIRTUAL_CAMERA));
  Bind(wxEVT_UPDATE_UI, &CCameraView::OnUpdateVirtualCamera, this,
       WxIdForCommand(res::ID_VIRTUAL_CAMERA));

  Bind(wxEVT_MENU, &CCameraView::OnSetTickInterval, this,
       WxIdForCommand(res::ID_SET_TICK_INTERVAL));
  Bind(wxEVT_MENU, &CCameraView::OnSetRegion, this, WxIdForCommand(res::ID_SET_REGION));
  Bind(wxEVT_MENU, &CCameraView::OnReregisterBase, this, WxIdForCommand(res::ID_REREGISTER_BASE));

  // Comes last because opening the camera can call back into the view for questions, boxes and the
  // timer, and its members and bindings must be ready by then.
  OnCreate(drivers);
}

CCameraView::~CCameraView() {
  OnDestroy();
}

void CCameraView::OnCreate(DriverSource& drivers) {
  if (auto* frame = dynamic_cast<wxTopLevelWindow*>(wxGetTopLevelParent(this))) {
    frame->SetIcons(AppIconBundle());
  }
  const OpenOutcome outcome = connection_.OpenFirstCamera(drivers, *this);
  if (outcome != OpenOutcome::kRunning) {
    EndWithoutCamera(outcome);
    return;
  }
  // The store has its picture size only once a camera is running, so the frame cannot be fitted
  // earlier.
  FitFrame();
  // After the start-up, so that its boxes come in their order.
  if (state_.virtualCamera) CallAfter([this] { TurnOnVirtualCamera(virtualCameraDevice_); });
}

void CCameraView::EndWithoutCamera(OpenOutcome outcome) {
  switch (outcome) {
    case OpenOutcome::kNoCamera:
      Box(res::kNoCaptureDeviceMessage, wxOK | wxICON_NONE);
      break;
    case OpenOutcome::kFrameSizeUnsupported:
      Box(res::kFrameSizeMessage, wxOK | wxICON_NONE);
      break;
    case OpenOutcome::kOutOfMemory:
      Box(res::kOutOfMemoryMessage, wxOK | wxICON_NONE);
      break;
    case OpenOutcome::kFormatRefused:  // the unsupported-format box has been shown
    case OpenOutcome::kRunning:
      break;
  }
  // CCameraApp::OnRun returns this in place of the event loop's status.
  state_.exitStatus = 1;
  wxWindow* frame = wxGetTopLevelParent(this);
  // This runs inside the view's constructor, while the frame is still being put together, so the
  // close is queued until events are handled. The lambda holds the frame, not the view.
  if (frame != nullptr) frame->CallAfter([frame] { frame->Close(); });
}

void CCameraView::OnDestroy() {
  // Makes a second call harmless: the handler is public, and the destructor calls it as well.
  if (closed_) return;
  closed_ = true;
  virtualCamera_.TurnOff();
  connection_.Close();
  if (source_ != nullptr) {
    // The separate window is created without a parent, so no other window destroys it. Left open,
    // it would also keep wxWidgets from ending the program with its last top-level window.
    source_->Destroy();
    source_ = nullptr;
  }
}

// --- the start-up's questions and the tick timer, for the connection ---

bool CCameraView::ChooseFormat(CaptureDriver& driver) {
  return prompter_.ChooseFormat(MessageParent(), driver);
}

void CCameraView::TellUnsupportedFormat() {
  Box(res::kUnsupportedFormatMessage, wxOK | wxICON_NONE);
}

void CCameraView::PromptBaseShot() {
  Box(res::kBaseShotMessage, wxOK | wxICON_INFORMATION);
}

void CCameraView::Start(uint32_t periodMs) {
  // wxTimer repeats unless told otherwise, so one start gives ticks until Stop.
  timer_.Start(static_cast<int>(periodMs));
}

void CCameraView::Stop() {
  timer_.Stop();
}

int CCameraView::Box(const char* text, long style) {
  // The result is the button's wx constant, such as wxYES, which OnReregisterBase compares with.
  return prompter_.MessageBox(Translate(text), style, MessageParent());
}

wxWindow* CCameraView::MessageParent() const {
  return ShownTopLevel(const_cast<CCameraView*>(this));
}

void CCameraView::FitFrame() {
  wxWindow* frame = wxGetTopLevelParent(this);
  if (frame == nullptr || !state_.store.configured()) return;
  frame->SetClientSize(state_.store.width + res::kFrameClientExtraWidth,
                       state_.store.height + res::kFrameClientExtraHeight);
}

// --- the tick and the painting ---

void CCameraView::OnTimer(wxTimerEvent& event) {
  // The view is passed as the receiver of the cycle's calls, so GrabFrame, NotifyBaseRegistered
  // and RepaintNow run inside this handler.
  RunFrameTick(state_.store, state_.effects, *this, kEffectTable);
  event.Skip();
}

void CCameraView::OnPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  ++paintCount_;
  const wxSize client = GetClientSize();
  // Worked out from the client width alone; the height plays no part.
  const PictureRect pic = PictureGeometry(client.x);
  lastPicture_ = pic;

  const FrameStore& store = state_.store;
  lastPaintDrewPicture_ = false;
  if (store.configured()) {
    const wxBitmap& bitmap =
        picture_.Render(store.output.data(), store.width, store.height, pic.width, pic.height);
    if (bitmap.IsOk()) {
      dc.DrawBitmap(bitmap, pic.x, pic.y);
      lastPaintDrewPicture_ = true;
    }
  }

  // Nothing is drawn over the picture from here on.
  wxRegion outside(0, 0, client.x, client.y);
  // The fill and the texts are clipped to what surrounds the picture, which avoids flicker. For
  // example, with a 400 by 300 client and a 320 by 240 picture at 40, 30, only the bands of 40 at
  // the sides and 30 above and below are filled.
  outside.Subtract(wxRect(pic.x, pic.y, pic.width, pic.height));
  if (!outside.IsEmpty()) {
    dc.SetDeviceClippingRegion(outside);
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
    dc.DrawRectangle(0, 0, client.x, client.y);

    // A mode that FindEffect does not know leaves the surround filled but without text.
    if (const EffectInfo* effect = FindEffect(state_.effects.mode)) {
      dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
      dc.SetFont(GetFont());
      dc.SetTextForeground(*wxBLACK);
      const auto mode = static_cast<size_t>(effect->mode);
      dc.DrawText(effectNames_[mode], kNameX, kTextY);
      if (!effectHints_[mode].empty()) dc.DrawText(effectHints_[mode], hintX_[mode], kTextY);
    }
    dc.DestroyClippingRegion();
  }
}

// Handling the event without skipping it keeps the default erase from running.
void CCameraView::OnEraseBkgnd(wxEraseEvent&) {}

// --- keys ---

void CCameraView::OnKeyDown(wxKeyEvent& event) {
  // Alt combinations belong to the menus' mnemonics.
  if (!event.AltDown()) HandleKeyDown(state_.effects, EffectKeyFor(event.GetKeyCode()));
  // Passed on even when the key was used, so the toolkit's own key handling still takes place.
  event.Skip();
}

void CCameraView::OnKeyUp(wxKeyEvent& event) {
  if (!event.AltDown()) HandleKeyUp(state_.effects, EffectKeyFor(event.GetKeyCode()));
  event.Skip();
}

// --- effect commands and their marks ---

void CCameraView::OnSelectEffect(wxCommandEvent& event) {
  const int mode = EffectForWxId(event.GetId());
  // A negative result means the id stands for no effect, and the mode stays as it was.
  if (mode >= 0) state_.effects.mode = static_cast<EffectMode>(mode);
}

void CCameraView::OnUpdateSelectEffect(wxUpdateUIEvent& event) {
  // The mark is derived from the state at each update, so changing the mode is enough to move it.
  event.Check(EffectForWxId(event.GetId()) == static_cast<int>(state_.effects.mode));
}

// --- separate window ---

void CCameraView::OnToggleSeparateWindow(wxCommandEvent&) {
  ToggleSeparateWindow();
}

void CCameraView::ToggleSeparateWindow() {
  connection_.StopTickTimer();
  if (source_ != nullptr) {
    source_->Destroy();
    // Destroying a top-level window is put off until the event loop is idle. Clearing the pointer
    // at once keeps GrabFrame and the menu mark from using a window on its way out.
    source_ = nullptr;
  } else if (state_.store.configured()) {
    // The new window has no parent, so its position is in screen coordinates, taken from the
    // view's place on the screen.
    const wxRect view = GetScreenRect();
    source_ = new SourceWindow(state_.store,
                               wxPoint(view.GetLeft() + res::kSeparateWindowOffsetX, view.GetTop()),
                               wxSize(state_.store.width + res::kSeparateWindowExtraWidth,
                                      state_.store.height + res::kSeparateWindowExtraHeight));
    // Leaves the keyboard focus where it is, so the arrows and the R, G and B keys still reach the
    // view.
    source_->ShowWithoutActivating();
  }
  FitFrame();
  connection_.StartTickTimer();
}

void CCameraView::OnUpdateSeparateWindow(wxUpdateUIEvent& event) {
  event.Check(source_ != nullptr);
}

// --- settings ---

void CCameraView::OnSetTickInterval(wxCommandEvent&) {
  connection_.StopTickTimer();
  {
    CSettingDlg dialog(MessageParent());
    dialog.interval = connection_.tickIntervalMs;
    if (dialog.ShowModal() == wxID_OK) {
      // Only the low 16 bits are kept: 40 stays 40, while 65537 would become 1. Cancelling leaves
      // the old interval.
      connection_.tickIntervalMs = static_cast<uint16_t>(dialog.interval & 0xFFFF);
    }
  }
  connection_.StartTickTimer();
}

void CCameraView::OnSetRegion(wxCommandEvent&) {
  // With the ticks stopped, no new frame is grabbed while the dialog takes its still from the
  // store.
  connection_.StopTickTimer();
  FrameStore& store = state_.store;
  // Without a picture there is nothing to draw a region on.
  if (store.configured()) {
    // The dialog keeps its own copy of the still.
    CEditSP dialog(MessageParent(), store.current.data(), store.width, store.height, store.region);
    // The store's region is replaced only on OK, so cancelling keeps the old one.
    if (dialog.ShowModal() == wxID_OK) store.region = dialog.registered;
  }
  connection_.StartTickTimer();
}

void CCameraView::OnReregisterBase(wxCommandEvent&) {
  // The ticks go on under both boxes; the count starts over only once the scene
  // has been cleared.
  if (Box(res::kReregisterQuestion, wxYES_NO | wxICON_QUESTION) != wxYES) return;
  Box(res::kBaseShotMessage, wxOK | wxICON_INFORMATION);
  RestartBaseRegistration(state_.store);
}

// --- the frame cycle's outward calls ---

void CCameraView::GrabFrame() {
  // The separate window shows the frame as it arrived, before the effect runs.
  if (connection_.GrabFrame() && source_ != nullptr) source_->ShowCurrent();
}

void CCameraView::NotifyBaseRegistered() {
  Box(res::kBaseRegisteredMessage, wxOK | wxICON_INFORMATION);
}

void CCameraView::RepaintNow() {
  ++tickCount_;
  Refresh(true);
  // Paints now, so that the dump below describes a picture already on its way to the screen and
  // carries this tick's number.
  Update();
  if (!dumpPath_.empty()) DumpOutput();
  if (auto fault = virtualCamera_.AfterTick(state_.store)) {
    // Told after the tick, so that the ticks go on while the box is open.
    const wxString text = VirtualCameraFaultText(*fault);
    // The text is captured by value, because the fault is gone by the time the queued call runs.
    CallAfter([this, text] { prompter_.MessageBox(text, wxOK | wxICON_WARNING, MessageParent()); });
  }
}

// --- the virtual camera ---

void CCameraView::TurnOnVirtualCamera(const std::string& device) {
  const auto fault = virtualCamera_.TurnOn(device, state_.store);
  if (!fault) return;
  // No device and no path means there is no device to name, so the set-up help is shown. Any other
  // fault, a named device that is missing included, gets a message of its own.
  if (fault->kind == LoopbackFaultKind::kNoDevice && fault->path.empty()) {
    prompter_.ShowVirtualCameraSetup(MessageParent());
  } else {
    prompter_.MessageBox(VirtualCameraFaultText(*fault), wxOK | wxICON_WARNING, MessageParent());
  }
}

void CCameraView::OnToggleVirtualCamera(wxCommandEvent&) {
  if (virtualCamera_.On()) {
    virtualCamera_.TurnOff();
  } else {
    TurnOnVirtualCamera(virtualCameraDevice_);
  }
}

void CCameraView::OnUpdateVirtualCamera(wxUpdateUIEvent& event) {
  // The command is available only once the store has a picture size.
  event.Enable(state_.store.configured());
  event.Check(virtualCamera_.On());
}

// Writes the picture just painted and where it is on the screen, for a test that
// compares it with a screenshot. Replaced atomically, so a reader never sees half.
void CCameraView::DumpOutput() {
  const FrameStore& store = state_.store;
  if (!store.configured()) return;
  const wxPoint origin = ClientToScreen(wxPoint(0, 0));
  const wxSize client = GetClientSize();
  // Kept beside the target, so the rename stays within one file system, as an atomic replacement
  // requires.
  const std::string tmp = dumpPath_ + ".tmp";
  FILE* f = std::fopen(tmp.c_str(), "wb");
  if (f == nullptr) return;
  // One line of text, followed directly by the raw bytes of the output picture. Here x and y
  // locate the client area's corner on the screen, not the picture inside it.
  std::fprintf(f, "LUMIFLIC-DUMP tick=%u mode=%d width=%u height=%u x=%d y=%d cw=%d ch=%d\n",
               tickCount_, static_cast<int>(state_.effects.mode), store.width, store.height,
               origin.x, origin.y, client.x, client.y);
  const bool ok =
      std::fwrite(store.output.data(), 1, store.PictureBytes(), f) == store.PictureBytes();
  // fclose writes out what is still buffered, so a full disk may show only here. The dump is
  // replaced only if both the write and the close succeeded; otherwise the previous one stays.
  if (std::fclose(f) == 0 && ok) std::rename(tmp.c_str(), dumpPath_.c_str());
}
