/*
 * Shows the camera picture with its status header, and turns keys, menu commands and dialogs into
 * changes of the shared program state. The session's tick calls back into the view, first with the
 * frame as it arrived and later to paint the result, and then serves the outputs in the order the
 * constructor added them. Painting reads the store's output, while commands write the effect mode,
 * the region and the mirror flags. Code that opens the interval or region dialog, or toggles the
 * separate window, stops the tick timer first and starts it again on the way out.
 */
#include "ui/app/camera_view.h"

#include <algorithm>

#include <wx/dcclient.h>
#include <wx/region.h>
#include <wx/settings.h>
#include <wx/translation.h>

#include "effects/effects.h"
#include "res/camera_texts.h"
#include "ui/app/command_ids.h"
#include "ui/app/effect_texts.h"
#include "ui/app/header_layout.h"
#include "ui/app/mirror.h"
#include "ui/app/picture_dump.h"
#include "ui/dialogs/interval_dialog.h"
#include "ui/dialogs/region_dialog.h"
#include "ui/dialogs/translations.h"

namespace lumiflic {

// Every other code becomes kNone, which OnKeyDown and OnKeyUp still hand to the effects.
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

CameraView::CameraView(wxWindow* frame, ProgramState& state, DriverSource& drivers,
                       Prompter& prompter, std::string dumpPath)
    : wxWindow(frame, wxID_ANY, wxPoint(0, 0), wxSize(0, 0),
               wxBORDER_SUNKEN | wxWANTS_CHARS | wxFULL_REPAINT_ON_RESIZE),
      state_(state),
      prompter_(prompter),
      placement_(*this, state.store),
      outputs_(*this, state, prompter, *this),
      background_(*this, state, prompter, *this),
      mirrorForOutputs_(state.store, mirroringOutputs_),
      mirrorBack_(state.store, mirroringOutputs_),
      session_(*this, state, drivers, prompter, *this),
      header_(*this) {
  // Every pixel is painted once per paint: the background is never erased.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, &CameraView::OnPaint, this);
  // Swallows the erase event, so that nothing clears the window between two paints.
  Bind(wxEVT_ERASE_BACKGROUND, [](wxEraseEvent&) {});
  Bind(wxEVT_KEY_DOWN, &CameraView::OnKeyDown, this);
  Bind(wxEVT_KEY_UP, &CameraView::OnKeyUp, this);

  Bind(wxEVT_MENU, &CameraView::OnSelectEffect, this, kIdFirstEffect, kIdLastEffect);
  Bind(wxEVT_UPDATE_UI, &CameraView::OnUpdateSelectEffect, this, kIdFirstEffect, kIdLastEffect);
  Bind(
      wxEVT_MENU, [this](wxCommandEvent&) { ToggleSeparateWindow(); }, kIdSeparateWindow);
  Bind(wxEVT_UPDATE_UI, &CameraView::OnUpdateSeparateWindow, this, kIdSeparateWindow);
  Bind(wxEVT_MENU, &CameraView::OnSetTickInterval, this, kIdSetTickInterval);
  Bind(wxEVT_MENU, &CameraView::OnSetRegion, this, kIdSetRegion);
  Bind(
      wxEVT_MENU,
      [this](wxCommandEvent&) {
        state_.mirror = !state_.mirror;
        FollowMirror();
      },
      kIdMirror);
  Bind(
      wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { e.Check(state_.mirror); }, kIdMirror);
  Bind(
      wxEVT_MENU,
      [this](wxCommandEvent&) {
        state_.mirrorOutputs = !state_.mirrorOutputs;
        FollowMirror();
      },
      kIdMirrorOutputs);
  Bind(
      wxEVT_UPDATE_UI,
      [this](wxUpdateUIEvent& e) {
        // The entry is greyed and unchecked without the mirror, but mirrorOutputs keeps its value,
        // so switching the mirror on again brings back the earlier choice.
        e.Enable(state_.mirror);
        e.Check(state_.mirror && state_.mirrorOutputs);
      },
      kIdMirrorOutputs);
  // Applies the mirror flags the state already holds, before StartUp can lead to a first tick.
  FollowMirror();
  Bind(wxEVT_MENU, &CameraView::OnReregisterBase, this, kIdReregisterBase);

  // The test output first: it sees the picture as painted, before any other output.
  if (!dumpPath.empty()) {
    dump_ = std::make_unique<PictureDump>(std::move(dumpPath), *this, state.effects);
    session_.AddOutput(*dump_);
  }
  // The outputs get the picture mirrored only with View > Mirror Photos... too.
  session_.AddOutput(mirrorForOutputs_);
  // Must stay between the two mirror steps: AfterTick runs in the order added, so the picture is
  // turned before these outputs take it and turned back after them.
  session_.AddOutput(outputs_);
  session_.AddOutput(mirrorBack_);
  // This may open boxes and the format dialog, and calls back into this view while the constructor
  // still runs, so the bindings and outputs come first. On false the session has already asked for
  // the program to close, and the outputs and background are not told of a camera.
  if (session_.StartUp(drivers)) {
    placement_.FitAgainOnceShown();
    outputs_.CameraStarted();
    background_.CameraStarted();
  }
}

CameraView::~CameraView() {
  // The clip is finished before the camera goes; no box, the window is closing.
  outputs_.Finish();
  session_.Close();
  if (source_ != nullptr) {
    source_->Destroy();
    source_ = nullptr;
  }
}

void CameraView::FillCameraMenu(wxMenu& menu) {
  session_.FillCameraMenu(menu, outputs_.OutputDevice());
}

// --- the windows the session and the outputs report to ---

void CameraView::PaintNow() {
  // Refresh only marks the window; Update has the paint done now. RepaintNow in the session hands
  // the picture to the outputs straight after this call.
  Refresh(true);
  Update();
}

void CameraView::SourceArrived() {
  if (source_ != nullptr) source_->ShowCurrent();
}

void CameraView::PictureSizeChanged() {
  // While the separate window is open only that one is resized; the main frame is fitted when
  // ToggleSeparateWindow closes it.
  if (source_ != nullptr) {
    // The new size, placed again beside the main window.
    source_->SetSize(placement_.PlaceSourceWindow());
  } else {
    placement_.FitFrame();
    placement_.KeepFrameOnScreen();
  }
}

void CameraView::Repaint() {
  Refresh();
}

wxWindow* CameraView::MessageParent() {
  wxWindow* top = wxGetTopLevelParent(this);
  // During start-up the main window may not be on screen yet; the boxes then open without a
  // parent.
  return top && top->IsShown() ? top : nullptr;
}

void CameraView::CloseProgram() {
  wxWindow* frame = wxGetTopLevelParent(this);
  // The session calls this from inside its own methods, at start-up even from within this view's
  // constructor. Closing waits for the event loop, so the window is not torn down under the code
  // that is still running.
  if (frame != nullptr) frame->CallAfter([frame] { frame->Close(); });
}

void CameraView::RepaintPicture() {
  Refresh(false);
}

void CameraView::RepaintStatus() {
  // Marks only the strip above the picture, full width and kPictureTop high, so a changed notice
  // does not redraw the picture.
  RefreshRect(wxRect(0, 0, GetClientSize().x, kPictureTop), false);
}

void CameraView::OutputsChanged() {
  // An output switched on or off can change whether the ticks must follow the camera; this asks at
  // once instead of after the next tick.
  session_.FollowOutputs();
  RepaintStatus();
}

uint32_t CameraView::CameraFps() {
  return session_.Connection().CameraFps();
}

// --- the painting ---

void CameraView::OnPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  ++paintCount_;
  const wxSize client = GetClientSize();
  const FrameStore& store = state_.store;
  // Before a camera has set the store's size there is nothing to fit, so the place comes from the
  // client width alone.
  const PictureRect pic = store.configured()
                              ? FittedPicture(client.x, client.y, store.width, store.height)
                              : PictureGeometry(client.x);
  lastPicture_ = pic;

  lastPaintDrewPicture_ = false;
  if (store.configured()) {
    // Mirrors the drawing only: the rows of store.output keep their order, which is why the
    // outputs need a mirror step of their own.
    picture_.SetMirrored(state_.mirror);
    lastPaintDrewPicture_ = picture_.Paint(dc, store.output.data(), store.width, store.height,
                                           pic.x, pic.y, pic.width, pic.height);
    // Flash and countdown are drawn on the window, not into store.output, so they do not get into
    // the picture the outputs receive.
    if (outputs_.Flashing()) {
      dc.SetPen(*wxTRANSPARENT_PEN);
      dc.SetBrush(*wxWHITE_BRUSH);
      dc.DrawRectangle(pic.x, pic.y, pic.width, pic.height);
    }
    if (const int seconds = outputs_.Countdown(); seconds > 0) {
      countdown_.Paint(dc, GetFont(), pic, seconds);
    }
  }

  // Nothing is drawn over the picture from here on.
  wxRegion outside(0, 0, client.x, client.y);
  // Cutting the picture out of the clipping region lets the fill below cover the whole client area
  // without touching it. For example, a 660 x 540 client with a 640 x 480 picture at 10, 50 leaves
  // 10 pixels left, right and below, and 50 above.
  outside.Subtract(wxRect(pic.x, pic.y, pic.width, pic.height));
  if (!outside.IsEmpty()) {
    dc.SetDeviceClippingRegion(outside);
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
    dc.DrawRectangle(0, 0, client.x, client.y);

    const bool lost = session_.Connection().IsLost();
    lastPaintMarkedUnplugged_ = lost;
    if (lost) {
      dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
      dc.SetFont(GetFont().Bold());
      dc.SetTextForeground(*wxRED);
      dc.DrawText(_("The camera was unplugged"), kNameX, kTextY);
      // The red notice stands where the name would, so no effect is passed; the other header texts
      // are still painted.
      PaintStatus(dc, client, nullptr);
    } else {
      PaintStatus(dc, client, FindEffect(state_.effects.mode));
    }
    dc.DestroyClippingRegion();
  }
}

void CameraView::PaintStatus(wxDC& dc, const wxSize& client, const EffectInfo* effect) {
  const CameraConnection& connection = session_.Connection();
  HeaderTexts texts;
  texts.effect = effect;
  texts.fps = connection.FollowsCamera() ? connection.CameraFps() : 0;
  texts.mark = outputs_.RecordingMark();
  // The texts are passed as pointers to strings that outputs_ and background_ hold, so HeaderTexts
  // is meant for this one Paint call and not for keeping.
  texts.notice = &outputs_.Notice();
  texts.shortNotice = &outputs_.ShortNotice();
  texts.backgroundHint = background_.On() ? &background_.Hint() : nullptr;
  header_.Paint(dc, GetFont(), client.x, texts);
}

// --- keys and the effect commands ---

void CameraView::OnKeyDown(wxKeyEvent& event) {
  // The toolkit takes no plain key as a menu accelerator: the photo's key is the
  // view's (the menu only shows it).
  if (event.GetKeyCode() == WXK_SPACE && !event.HasAnyModifiers()) {
    outputs_.TakePhoto();
    return;
  }
  // Equality asks for Shift alone: Ctrl+Shift+Space matches neither branch and goes on to Skip.
  // The two branches that do match return without Skip, which ends the key's handling here.
  if (event.GetKeyCode() == WXK_SPACE && event.GetModifiers() == wxMOD_SHIFT) {
    outputs_.StartCountdown();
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
  outputs_.KeyReleased(event.GetKeyCode());
  // A release always counts: the key may have been pressed before Ctrl or Alt.
  HandleKeyUp(state_.effects, EffectKeyFor(event.GetKeyCode()));
  event.Skip();
}

void CameraView::OnSelectEffect(wxCommandEvent& event) {
  const int mode = EffectForWxId(event.GetId());
  // A negative result means the id belongs to no effect, and the mode stays.
  if (mode >= 0) state_.effects.mode = static_cast<EffectMode>(mode);
}

void CameraView::OnUpdateSelectEffect(wxUpdateUIEvent& event) {
  event.Check(EffectForWxId(event.GetId()) == static_cast<int>(state_.effects.mode));
}

// --- the separate window ---

void CameraView::ToggleSeparateWindow() {
  CameraConnection& connection = session_.Connection();
  // No timer tick comes while the windows change. The restart at the end is reached on every path,
  // also when there is no picture and nothing opens.
  connection.StopTickTimer();
  if (source_ != nullptr) {
    source_->Destroy();
    source_ = nullptr;
  } else if (state_.store.configured()) {
    const wxRect place = placement_.PlaceSourceWindow();
    source_ = new SourceWindow(state_.store, place.GetPosition(), place.GetSize(), [this] {
      // A call from the window itself takes the same path as the menu command, so the main frame
      // is fitted then too. The test matters because toggling with source_ already cleared would
      // open a new window.
      if (source_ != nullptr) ToggleSeparateWindow();
    });
    // Keeps the keyboard focus where it was, so the photo and effect keys still reach this view.
    source_->ShowWithoutActivating();
  }
  // True after closing, and also when no window could be opened for want of a picture.
  if (source_ == nullptr) {
    placement_.FitFrame();
    placement_.KeepFrameOnScreen();
  }
  connection.StartTickTimer();
}

void CameraView::OnUpdateSeparateWindow(wxUpdateUIEvent& event) {
  event.Check(source_ != nullptr);
}

// --- settings ---

void CameraView::OnSetTickInterval(wxCommandEvent&) {
  CameraConnection& connection = session_.Connection();
  connection.StopTickTimer();
  {
    IntervalDialog dialog(MessageParent());
    dialog.interval = connection.tickIntervalMs;
    dialog.everyCameraFrame = connection.EveryCameraFrame();
    if (dialog.ShowModal() == wxID_OK) {
      // Only the low 16 bits are kept: 40 stays 40, and 65576 would give 40 as well. Cancel writes
      // neither value, and the timer restarts with the old ones.
      connection.tickIntervalMs = static_cast<uint16_t>(dialog.interval & 0xFFFF);
      connection.SetEveryCameraFrame(dialog.everyCameraFrame);
    }
  }
  connection.StartTickTimer();
}

void CameraView::FollowMirror() {
  // The outputs are mirrored only when both flags are set. Code that changes either flag must call
  // this afterwards, or the outputs keep the old setting and the window is not redrawn.
  mirroringOutputs_ = state_.mirror && state_.mirrorOutputs;
  outputs_.SetMirrored(mirroringOutputs_);
  Refresh(false);
}

void CameraView::OnSetRegion(wxCommandEvent&) {
  CameraConnection& connection = session_.Connection();
  connection.StopTickTimer();
  FrameStore& store = state_.store;
  // Without a picture there is nothing to draw a region on.
  if (store.configured()) {
    // The dialog keeps its own copy of the still; mirrored, it shows and takes the
    // region as the window shows the picture.
    if (state_.mirror) MirrorRows(store.current.data(), store.width, store.height);
    // store.region is kept in the camera's own, unmirrored coordinates; only the copy given to the
    // dialog is turned.
    const Region shown = state_.mirror ? MirrorRegion(store.region, store.width) : store.region;
    RegionDialog dialog(MessageParent(), store.current.data(), store.width, store.height, shown);
    // A second turn undoes the first. It comes before ShowModal, whose event loop may run other
    // code that reads the store.
    if (state_.mirror) MirrorRows(store.current.data(), store.width, store.height);
    if (dialog.ShowModal() == wxID_OK) {
      // Turns the user's choice back to the camera's coordinates; on Cancel the old region stays.
      store.region =
          state_.mirror ? MirrorRegion(dialog.registered, store.width) : dialog.registered;
    }
  }
  connection.StartTickTimer();
}

void CameraView::OnReregisterBase(wxCommandEvent&) {
  // The ticks go on under both boxes; the count starts over only once the scene
  // has been cleared.
  if (Box(res::kReregisterQuestion, wxYES_NO | wxICON_QUESTION) != wxYES) return;
  Box(res::kBaseShotMessage, wxOK | wxICON_INFORMATION);
  RestartBaseRegistration(state_.store);
}

// Takes the untranslated text and translates it here, so callers pass the res constants as they
// are. The result is the button pressed, which OnReregisterBase compares with wxYES.
int CameraView::Box(const char* text, long style) {
  return prompter_.MessageBox(Translate(text), style, MessageParent());
}

}  // namespace lumiflic
