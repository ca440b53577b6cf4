#include "ui/dialogs/region_dialog.h"

#include <algorithm>
#include <cstring>
#include <new>

#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/gbsizer.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/translation.h>

#include "ui/dialogs/dialog_layout.h"

using lumiflic::Region;

namespace lumiflic {

namespace {

constexpr int kRepaintTimerId = 1;
constexpr int kRepaintPeriodMs = 33;

struct ButtonPlace {
  int id;
  const char* label;  // English source text
  int row, column;    // in the grid below the still; column 2 is the gap between the groups
  int width;          // at least, in dialog units
};

// Creation order, which is tab order: Register first takes the focus. The presets at
// the left, Register and Delete over OK and Cancel at the right.
constexpr ButtonPlace kButtons[] = {
    {RegionDialog::kIdRegister, wxTRANSLATE("Register"), 1, 3, 42},
    {RegionDialog::kIdDelete, wxTRANSLATE("Delete"), 1, 4, 42},
    {wxID_OK, wxTRANSLATE("OK"), 2, 3, 42},
    {wxID_CANCEL, wxTRANSLATE("Cancel"), 2, 4, 42},
    {RegionDialog::kIdSelectWhole, wxTRANSLATE("Whole Area"), 0, 0, 50},
    {RegionDialog::kIdSelectUpperHalf, wxTRANSLATE("Upper Half"), 1, 0, 50},
    {RegionDialog::kIdSelectLowerHalf, wxTRANSLATE("Lower Half"), 1, 1, 50},
    {RegionDialog::kIdSelectLeftHalf, wxTRANSLATE("Left Half"), 2, 0, 50},
    {RegionDialog::kIdSelectRightHalf, wxTRANSLATE("Right Half"), 2, 1, 50},
};
constexpr int kButtonHeight = 14;  // dialog units

// The coordinate line, painted below the still's box.
constexpr int kCoordinateX = 10;
constexpr int kCoordinateGap = 5;

// The still scaled to the screen rectangle the way the mouse maps back: screen pixel
// (sx, sy) shows frame pixel ((W*sx)/sw, (H*sy)/sh).
wxImage ScaleStill(const std::vector<uint8_t>& still, int32_t w, int32_t h, int32_t sw,
                   int32_t sh) {
  wxImage image(sw, sh, /*clear=*/true);
  if (still.empty() || w <= 0 || h <= 0) return image;
  unsigned char* out = image.GetData();
  for (int32_t sy = 0; sy < sh; ++sy) {
    const int32_t fy = RegionDialog::ScreenToFrame(sy, h, sh);
    const uint8_t* row = still.data() + static_cast<size_t>(h - 1 - fy) * w * 3;
    for (int32_t sx = 0; sx < sw; ++sx) {
      const uint8_t* px = row + static_cast<size_t>(RegionDialog::ScreenToFrame(sx, w, sw)) * 3;
      *out++ = px[2];
      *out++ = px[1];
      *out++ = px[0];
    }
  }
  return image;
}

// A one-pixel outline inside the rectangle; nothing when it has no area.
void FrameRect(wxDC& dc, const wxRect& r, const wxColour& colour) {
  if (r.width <= 0 || r.height <= 0) return;
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(wxBrush(colour));
  dc.DrawRectangle(r.x, r.y, r.width, 1);
  dc.DrawRectangle(r.x, r.y + r.height - 1, r.width, 1);
  dc.DrawRectangle(r.x, r.y, 1, r.height);
  dc.DrawRectangle(r.x + r.width - 1, r.y, 1, r.height);
}

wxString CoordinateLine(const Region& r) {
  return wxString::Format(_("left:%4d top:%4d right:%4d bottom:%4d"), r.left, r.top, r.right,
                          r.bottom);
}

}  // namespace

int32_t RegionDialog::ScreenToFrame(int32_t s, int32_t frameSize, int32_t screenSize) {
  // frameSize <= 65535 and |s| stays within a screen, so the product fits 32 bits.
  return frameSize * s / screenSize;
}

int32_t RegionDialog::FrameToScreen(int32_t f, int32_t frameSize, int32_t screenSize) {
  return frameSize > 0 ? f * screenSize / frameSize : 0;
}

wxSize RegionDialog::StillScreenSize(uint16_t stillWidth, uint16_t stillHeight) {
  const int32_t w = stillWidth;
  const int32_t h = stillHeight;
  if (w == 0 || h == 0) return {kStillScreenWidth, kStillScreenHeight};
  // Wider than 4:3 takes the box's width, taller its height; truncating, at least one
  // pixel. The products fit 32 bits (65535 x 320).
  if (w * kStillScreenHeight >= h * kStillScreenWidth) {
    return {kStillScreenWidth, std::max(1, kStillScreenWidth * h / w)};
  }
  return {std::max(1, kStillScreenHeight * w / h), kStillScreenHeight};
}

RegionDialog::RegionDialog(wxWindow* parent, const uint8_t* still, uint16_t stillWidth,
                           uint16_t stillHeight, const Region& region)
    : wxDialog(parent, wxID_ANY, _("Processing Region"), wxDefaultPosition, wxDefaultSize,
               wxCAPTION),
      registered(region),
      stillHeight_(stillHeight),
      stillWidth_(stillWidth),
      screenWidth_(StillScreenSize(stillWidth, stillHeight).x),
      screenHeight_(StillScreenSize(stillWidth, stillHeight).y),
      repaintTimer_(this, kRepaintTimerId) {
  const size_t bytes = size_t{stillWidth} * stillHeight * 3;
  if (still != nullptr && bytes > 0) {
    // Without memory for the copy the dialog still works, over a blank still.
    try {
      still_.assign(still, still + bytes);
    } catch (const std::bad_alloc&) {
      still_.clear();
    }
  }
  screenStill_ = ScaleStill(still_, stillWidth_, stillHeight_, screenWidth_, screenHeight_);
  screenBitmap_ = wxBitmap(screenStill_);

  // The still's box at the top left (the mouse maps from the dialog's own client
  // pixels), the coordinate line below it, then the buttons.
  auto* grid =
      new wxGridBagSizer(wxSizerFlags::GetDefaultBorder(), wxSizerFlags::GetDefaultBorder() * 2);
  for (const ButtonPlace& b : kButtons) {
    auto* button = new wxButton(this, b.id, wxGetTranslation(b.label));
    SetMinDialogSize(button, wxSize(b.width, kButtonHeight));
    grid->Add(button, wxGBPosition(b.row, b.column), wxDefaultSpan, wxEXPAND);
    if (b.id == wxID_OK) button->SetDefault();
    if (b.id == kIdRegister) FocusOnOpen(this, button);
  }
  grid->AddGrowableCol(2);
  // Room for the longest line, of the largest frame.
  const wxSize line = GetTextExtent(CoordinateLine({65535, 65535, 65535, 65535}));
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(kStillScreenWidth, kStillScreenHeight);
  top->Add(kCoordinateX + line.x + kCoordinateX, kCoordinateGap + line.y);
  top->Add(grid, wxSizerFlags().Expand().DoubleBorder(wxALL));
  SetSizerAndFit(top);

  // The paint handler covers the whole client area, so nothing is erased first: the
  // 33 ms repaints of a drag do not flicker.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, &RegionDialog::OnPaint, this);
  Bind(wxEVT_LEFT_DOWN, &RegionDialog::OnLeftDown, this);
  Bind(wxEVT_MOTION, &RegionDialog::OnMouseMove, this);
  Bind(wxEVT_LEFT_UP, &RegionDialog::OnLeftUp, this);
  Bind(wxEVT_MOUSE_CAPTURE_LOST, &RegionDialog::OnCaptureLost, this);
  Bind(wxEVT_TIMER, &RegionDialog::OnTimer, this, kRepaintTimerId);

  Bind(wxEVT_BUTTON, &RegionDialog::OnRegister, this, kIdRegister);
  Bind(wxEVT_BUTTON, &RegionDialog::OnDelete, this, kIdDelete);
  Bind(wxEVT_BUTTON, &RegionDialog::OnSelectWhole, this, kIdSelectWhole);
  Bind(wxEVT_BUTTON, &RegionDialog::OnSelectUpperHalf, this, kIdSelectUpperHalf);
  Bind(wxEVT_BUTTON, &RegionDialog::OnSelectLowerHalf, this, kIdSelectLowerHalf);
  Bind(wxEVT_BUTTON, &RegionDialog::OnSelectLeftHalf, this, kIdSelectLeftHalf);
  Bind(wxEVT_BUTTON, &RegionDialog::OnSelectRightHalf, this, kIdSelectRightHalf);
}

RegionDialog::~RegionDialog() {
  StopDrag();
}

void RegionDialog::StopDrag() {
  repaintTimer_.Stop();
  if (HasCapture()) ReleaseMouse();
  dragging_ = false;
}

void RegionDialog::EndModal(int retCode) {
  StopDrag();
  // OK takes what the user drew or picked since the last 登録 (or 削除), as if 登録
  // had been pressed first: a dialog that closes as accepted keeps the user's input.
  if (retCode == wxID_OK && unregistered_) registered = selection_;
  wxDialog::EndModal(retCode);
}

void RegionDialog::OnLeftDown(wxMouseEvent& event) {
  const wxPoint p = event.GetPosition();
  if (p.x >= 0 && p.y >= 0 && p.x < screenWidth_ && p.y < screenHeight_) {
    if (!HasCapture()) CaptureMouse();
    dragging_ = true;
    repaintTimer_.Start(kRepaintPeriodMs);
    anchorX_ = ScreenToFrame(p.x, stillWidth_, screenWidth_);
    anchorY_ = ScreenToFrame(p.y, stillHeight_, screenHeight_);
  }
  event.Skip();
}

void RegionDialog::MapPoint(const wxPoint& p) {
  const int32_t w = stillWidth_;
  const int32_t h = stillHeight_;
  const int32_t vx = ScreenToFrame(p.x, w, screenWidth_);
  pointX_ = vx >= w ? w - 1 : (p.x < 0 ? 0 : vx);
  const int32_t vy = ScreenToFrame(p.y, h, screenHeight_);
  pointY_ = vy >= h ? h - 1 : (p.y < 0 ? 0 : vy);
}

void RegionDialog::NormaliseSelection() {
  selection_ = Region{std::min(anchorX_, pointX_), std::min(anchorY_, pointY_),
                      std::max(anchorX_, pointX_), std::max(anchorY_, pointY_)};
}

void RegionDialog::OnMouseMove(wxMouseEvent& event) {
  if (dragging_) {
    MapPoint(event.GetPosition());
    NormaliseSelection();  // painted by the timer, not here
  }
  event.Skip();
}

void RegionDialog::OnLeftUp(wxMouseEvent& event) {
  if (dragging_) {
    MapPoint(event.GetPosition());
    if (HasCapture()) ReleaseMouse();
    repaintTimer_.Stop();
    NormaliseSelection();
    RepaintNow();
    dragging_ = false;
    NoteSelection();
  }
  event.Skip();
}

void RegionDialog::NoteSelection() {
  // Only a rectangle that shows counts as drawn; a click outlines nothing.
  if (selection_.right > selection_.left && selection_.bottom > selection_.top) {
    unregistered_ = true;
  }
}

void RegionDialog::OnCaptureLost(wxMouseCaptureLostEvent&) {
  // Another window took the mouse: the drag ends where it last was.
  const bool wasDragging = dragging_;
  StopDrag();
  RepaintNow();
  if (wasDragging) NoteSelection();
}

void RegionDialog::OnTimer(wxTimerEvent& event) {
  RepaintNow();
  event.Skip();
}

void RegionDialog::OnRegister(wxCommandEvent&) {
  registered = selection_;
  unregistered_ = false;
  RepaintNow();
}

void RegionDialog::OnDelete(wxCommandEvent&) {
  registered = Region{};
  unregistered_ = false;
  RepaintNow();
}

void RegionDialog::SelectPreset(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  // On a frame one pixel wide or high a half ends at -1; the effects do not clip, so
  // the selection is kept inside the frame.
  const auto cx = [this](int32_t v) { return std::clamp<int32_t>(v, 0, stillWidth_); };
  const auto cy = [this](int32_t v) { return std::clamp<int32_t>(v, 0, stillHeight_); };
  selection_ = Region{cx(left), cy(top), cx(right), cy(bottom)};
  unregistered_ = true;
  RepaintNow();
}

// The halves divide the unsigned 16-bit size.
void RegionDialog::OnSelectWhole(wxCommandEvent&) {
  SelectPreset(0, 0, stillWidth_ - 1, stillHeight_ - 1);
}

void RegionDialog::OnSelectUpperHalf(wxCommandEvent&) {
  SelectPreset(0, 0, stillWidth_ - 1, static_cast<int32_t>(stillHeight_ / 2u) - 1);
}

void RegionDialog::OnSelectLowerHalf(wxCommandEvent&) {
  SelectPreset(0, static_cast<int32_t>(stillHeight_ / 2u) - 1, stillWidth_ - 1, stillHeight_ - 1);
}

void RegionDialog::OnSelectLeftHalf(wxCommandEvent&) {
  SelectPreset(0, 0, static_cast<int32_t>(stillWidth_ / 2u) - 1, stillHeight_ - 1);
}

void RegionDialog::OnSelectRightHalf(wxCommandEvent&) {
  SelectPreset(static_cast<int32_t>(stillWidth_ / 2u) - 1, 0, stillWidth_ - 1, stillHeight_ - 1);
}

wxString RegionDialog::CoordinateText() const {
  return CoordinateLine(selection_);
}

void RegionDialog::RepaintNow() {
  Refresh();
  Update();
}

void RegionDialog::OnPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  Draw(dc);
}

void RegionDialog::Draw(wxDC& dc) {
  dc.DrawBitmap(screenBitmap_, 0, 0);

  const auto onScreen = [this](const Region& r) {
    const int32_t left = FrameToScreen(r.left, stillWidth_, screenWidth_);
    const int32_t top = FrameToScreen(r.top, stillHeight_, screenHeight_);
    const int32_t right = FrameToScreen(r.right, stillWidth_, screenWidth_);
    const int32_t bottom = FrameToScreen(r.bottom, stillHeight_, screenHeight_);
    return wxRect(left, top, right - left, bottom - top);
  };
  {
    wxDCClipper clip(dc, wxRect(0, 0, screenWidth_, screenHeight_));
    FrameRect(dc, onScreen(selection_), wxColour(0, 255, 0));
    FrameRect(dc, onScreen(registered), wxColour(255, 0, 0));
  }

  // Around the still, the dialog's face.
  const wxSize client = GetClientSize();
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
  dc.DrawRectangle(screenWidth_, 0, client.x - screenWidth_, client.y);
  dc.DrawRectangle(0, screenHeight_, screenWidth_, client.y - screenHeight_);

  dc.SetFont(GetFont());
  dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
  dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT));
  dc.DrawText(CoordinateText(), kCoordinateX, kStillScreenHeight + kCoordinateGap);
}

}  // namespace lumiflic
