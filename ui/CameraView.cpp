#include "ui/CameraView.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include <wx/dcclient.h>
#include <wx/frame.h>
#include <wx/region.h>
#include <wx/settings.h>

#include "effects/effects.h"
#include "effects/keys.h"
#include "pipeline/frame_cycle.h"
#include "res/resource.h"
#include "ui/EditSP.h"
#include "ui/SettingDlg.h"
#include "ui/app_icon.h"
#include "ui/command_ids.h"
#include "ui/message_box.h"

using namespace lumiflic;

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

}  // namespace lumiflic

namespace {

constexpr const char* kBaseRegisteredMessage = "ベース画像が登録されました。";
constexpr const char* kReregisterQuestion = "ベース画像を再登録しますか？";

EffectMode ModeOfCommand(int wxId) {
  const uint16_t command = CommandForWxId(wxId);
  for (int mode = 0; mode < kEffectModeCount; ++mode) {
    if (res::kEffectCommands[mode] == command) return static_cast<EffectMode>(mode);
  }
  return static_cast<EffectMode>(-1);
}

}  // namespace

CCameraView::CCameraView(wxWindow* frame, ProgramState& state, DriverSource& drivers,
                         std::string dumpPath)
    : wxWindow(frame, wxID_ANY, wxPoint(0, 0), wxSize(0, 0),
               wxBORDER_SUNKEN | wxWANTS_CHARS | wxFULL_REPAINT_ON_RESIZE),
      state_(state),
      captureWindows_(this, drivers),
      context_(state.connection, state.store, state.effects, *this, *this),
      timer_(this),
      dumpPath_(std::move(dumpPath)) {
  // Every pixel is painted once per paint: the background is never erased.
  SetBackgroundStyle(wxBG_STYLE_PAINT);

  Bind(wxEVT_TIMER, &CCameraView::OnTimer, this);
  Bind(wxEVT_PAINT, &CCameraView::OnPaint, this);
  Bind(wxEVT_ERASE_BACKGROUND, &CCameraView::OnEraseBkgnd, this);

  Bind(wxEVT_KEY_DOWN, &CCameraView::OnKeyDown, this);
  Bind(wxEVT_KEY_UP, &CCameraView::OnKeyUp, this);

  for (uint16_t command : res::kEffectCommands) {
    Bind(wxEVT_MENU, &CCameraView::OnSelectEffect, this, WxIdForCommand(command));
    Bind(wxEVT_UPDATE_UI, &CCameraView::OnUpdateSelectEffect, this, WxIdForCommand(command));
  }
  Bind(wxEVT_MENU, &CCameraView::OnToggleSeparateWindow, this,
       WxIdForCommand(res::ID_SEPARATE_WINDOW));
  Bind(wxEVT_UPDATE_UI, &CCameraView::OnUpdateSeparateWindow, this,
       WxIdForCommand(res::ID_SEPARATE_WINDOW));

  Bind(wxEVT_MENU, &CCameraView::OnSetTickInterval, this,
       WxIdForCommand(res::ID_SET_TICK_INTERVAL));
  Bind(wxEVT_MENU, &CCameraView::OnSetRegion, this, WxIdForCommand(res::ID_SET_REGION));
  Bind(wxEVT_MENU, &CCameraView::OnReregisterBase, this, WxIdForCommand(res::ID_REREGISTER_BASE));

  OnCreate();
}

CCameraView::~CCameraView() {
  OnDestroy();
}

void CCameraView::OnCreate() {
  OpenCameraConnection(context_);
}

void CCameraView::OnDestroy() {
  if (closed_) return;
  closed_ = true;
  CloseCameraConnection(context_);
}

// --- the tick and the painting ---

void CCameraView::OnTimer(wxTimerEvent& event) {
  RunFrameTick(state_.store, state_.effects, *this, kEffectTable);
  event.Skip();
}

void CCameraView::OnPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  ++paintCount_;
  const wxSize client = GetClientSize();
  const PictureRect pic = PictureGeometry(client.x);
  lastPicture_ = pic;

  const FrameStore& store = state_.store;
  lastPaintDrewPicture_ = false;
  if (store.configured() && store.width > 0 && store.height > 0) {
    const wxBitmap bitmap =
        picture_.Render(store.output.data(), store.width, store.height, pic.width, pic.height);
    if (bitmap.IsOk()) {
      dc.DrawBitmap(bitmap, pic.x, pic.y);
      lastPaintDrewPicture_ = true;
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

    if (const EffectInfo* effect = FindEffect(state_.effects.mode)) {
      dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
      dc.SetFont(GetFont());
      dc.SetTextForeground(*wxBLACK);
      dc.DrawText(wxString::FromUTF8(effect->name), kNameX, kTextY);
      if (effect->hint != nullptr) {
        dc.DrawText(wxString::FromUTF8(effect->hint), kHintX, kTextY);
      }
    }
    dc.DestroyClippingRegion();
  }
}

void CCameraView::OnEraseBkgnd(wxEraseEvent&) {}

// --- keys ---

void CCameraView::OnKeyDown(wxKeyEvent& event) {
  // Alt combinations belong to the menus' mnemonics.
  if (!event.AltDown()) {
    HandleKeyDown(state_.effects, EffectKeyFor(event.GetKeyCode()));
  }
  event.Skip();
}

void CCameraView::OnKeyUp(wxKeyEvent& event) {
  if (!event.AltDown()) {
    HandleKeyUp(state_.effects, EffectKeyFor(event.GetKeyCode()));
  }
  event.Skip();
}

// --- effect commands and their marks ---

void CCameraView::OnSelectEffect(wxCommandEvent& event) {
  const EffectMode mode = ModeOfCommand(event.GetId());
  if (IsKnownMode(mode)) state_.effects.mode = mode;
}

void CCameraView::OnUpdateSelectEffect(wxUpdateUIEvent& event) {
  event.Check(ModeOfCommand(event.GetId()) == state_.effects.mode);
}

// --- separate window ---

void CCameraView::OnToggleSeparateWindow(wxCommandEvent&) {
  ToggleSeparateWindow(context_);
}

void CCameraView::OnUpdateSeparateWindow(wxUpdateUIEvent& event) {
  event.Check(state_.connection.separateWindow != 0);
}

// --- settings ---

void CCameraView::OnSetTickInterval(wxCommandEvent&) {
  StopTickTimer(context_);
  {
    CSettingDlg dialog(MessageParent());
    dialog.interval = state_.connection.tickIntervalMs;
    if (dialog.ShowModal() == wxID_OK) {
      state_.connection.tickIntervalMs = static_cast<uint16_t>(dialog.interval & 0xFFFF);
    }
  }
  StartTickTimer(context_);
}

void CCameraView::OnSetRegion(wxCommandEvent&) {
  StopTickTimer(context_);
  FrameStore& store = state_.store;
  // Without a picture there is nothing to draw a region on.
  if (store.configured()) {
    // The dialog keeps its own copy of the still.
    CEditSP dialog(MessageParent(), store.current.data(), store.width, store.height, store.region);
    if (dialog.ShowModal() == wxID_OK) store.region = dialog.registered;
  }
  StartTickTimer(context_);
}

void CCameraView::OnReregisterBase(wxCommandEvent&) {
  // The ticks go on under both boxes; the count starts over only once the scene
  // has been cleared.
  if (::ShowMessageBox(wxString::FromUTF8(kReregisterQuestion), wxYES_NO | wxICON_QUESTION,
                       MessageParent()) != wxYES) {
    return;
  }
  ::ShowMessageBox(wxString::FromUTF8(kBaseShotMessage), wxOK | wxICON_INFORMATION,
                   MessageParent());
  RestartBaseRegistration(state_.store);
}

// --- the frame cycle's outward calls ---

void CCameraView::GrabFrame() {
  lumiflic::GrabFrame(context_);
}

void CCameraView::NotifyBaseRegistered() {
  ::ShowMessageBox(wxString::FromUTF8(kBaseRegisteredMessage), wxOK | wxICON_INFORMATION,
                   MessageParent());
}

void CCameraView::RepaintNow() {
  ++tickCount_;
  Refresh(true);
  Update();
  if (!dumpPath_.empty()) DumpOutput();
}

// Writes the picture just painted and where it is on the screen, for a test that
// compares it with a screenshot. Replaced atomically, so a reader never sees half.
void CCameraView::DumpOutput() {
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

// --- the window-system side of the camera connection ---

wxWindow* CCameraView::MessageParent() const {
  wxWindow* top = wxGetTopLevelParent(const_cast<CCameraView*>(this));
  return top && top->IsShown() ? top : nullptr;
}

void CCameraView::SetFrameLargeIcon() {
  if (auto* frame = dynamic_cast<wxTopLevelWindow*>(wxGetTopLevelParent(this))) {
    frame->SetIcons(AppIconBundle());
  }
}

CaptureWindowId CCameraView::CreateCaptureWindow(const CaptureWindowParams& params) {
  return captureWindows_.Create(params);
}

bool CCameraView::IsWindow(CaptureWindowId window) {
  return captureWindows_.IsWindow(window);
}

intptr_t CCameraView::SendCaptureRequest(CaptureWindowId window, const CaptureRequest& request) {
  return captureWindows_.Send(window, request);
}

void CCameraView::DestroyWindow(CaptureWindowId window) {
  captureWindows_.Destroy(window);
}

void CCameraView::ShowWindowNoActivate(CaptureWindowId window) {
  captureWindows_.ShowNoActivate(window);
}

void CCameraView::DisableCloseItem(CaptureWindowId window) {
  captureWindows_.DisableClose(window);
}

ScreenRect CCameraView::ViewWindowRect() {
  wxWindow* frame = wxGetTopLevelParent(this);
  wxRect r = GetRect();
  if (frame != nullptr && frame->IsShown()) {
    r = GetScreenRect();
  } else if (frame != nullptr) {
    // Not on the screen yet (the start-up): the frame's place, below its title and
    // menu bars.
    const wxSize outer = frame->GetSize();
    const wxSize client = frame->GetClientSize();
    const int edge = (outer.x - client.x) / 2;
    r.Offset(frame->GetPosition() + wxPoint(edge, outer.y - client.y - edge));
  }
  return {r.GetLeft(), r.GetTop(), r.GetRight() + 1, r.GetBottom() + 1};
}

void CCameraView::MoveFrame(int32_t left, int32_t top, int32_t clientWidth, int32_t clientHeight) {
  wxWindow* frame = wxGetTopLevelParent(this);
  if (frame == nullptr) return;
  frame->SetClientSize(clientWidth, clientHeight);
  frame->Move(left, top);
  frame->Refresh();
}

void CCameraView::PostCloseFrame() {
  wxWindow* frame = wxGetTopLevelParent(this);
  if (frame != nullptr) frame->CallAfter([frame] { frame->Close(); });
}

void CCameraView::SetTimer(uint32_t, uint32_t periodMs) {
  timer_.Start(static_cast<int>(periodMs));
}

void CCameraView::KillTimer(uint32_t) {
  timer_.Stop();
}

void CCameraView::ShowMessageBox(const std::string& text, MessageBoxStyle style) {
  ::ShowMessageBox(
      wxString::FromUTF8(text),
      style == MessageBoxStyle::kOkInformation ? wxOK | wxICON_INFORMATION : wxOK | wxICON_NONE,
      MessageParent());
}
