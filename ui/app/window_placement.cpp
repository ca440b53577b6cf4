#include "ui/app/window_placement.h"

#include <algorithm>

#include <wx/display.h>
#include <wx/window.h>

#include "res/camera_texts.h"
#include "ui/app/window_fit.h"

namespace lumiflic {

namespace {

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

}  // namespace

void WindowPlacement::FitAgainOnceShown() {
  wxWindow* frame = wxGetTopLevelParent(&view_);
  if (frame == nullptr || frame->IsShown()) return;
  frame->Bind(wxEVT_SHOW, [this, frame](wxShowEvent& event) {
    event.Skip();
    if (!event.IsShown() || refitted_) return;
    refitted_ = true;
    // After the show, once the toolkit knows the frame's decorations.
    frame->CallAfter([this] {
      FitFrame();
      KeepFrameOnScreen();
    });
  });
}

int32_t WindowPlacement::FittingPictureWidth() const {
  const wxWindow* frame = wxGetTopLevelParent(&view_);
  if (frame == nullptr || !store_.configured()) return 0;
  const ScreenRect area = WorkArea(frame);
  // Never below one column: a screen too small for any picture still gets a window.
  return std::max<int32_t>(
      1, lumiflic::FittingPictureWidth(MainFrameShape(frame, store_), area.width, area.height));
}

void WindowPlacement::FitFrame(int32_t pictureWidth) {
  wxWindow* frame = wxGetTopLevelParent(&view_);
  if (frame == nullptr || !store_.configured()) return;
  const int32_t pw = pictureWidth > 0 ? pictureWidth : FittingPictureWidth();
  // The client area holds the picture two pixels wider and the text row above it.
  frame->SetClientSize(pw + res::kFrameClientExtraWidth,
                       static_cast<int32_t>(int64_t{pw} * store_.height / store_.width) +
                           res::kFrameClientExtraHeight);
}

wxRect WindowPlacement::PlaceSourceWindow() {
  wxWindow* frame = wxGetTopLevelParent(&view_);
  const wxPoint at = frame->GetPosition();
  const WindowPlan plan =
      PlanSeparateWindow(MainFrameShape(frame, store_), SourceWindowShape(store_), at.x, at.y,
                         FittingPictureWidth(), WorkArea(frame));
  FitFrame(plan.mainPictureWidth);
  wxPoint position(plan.separate.x, plan.separate.y);
  if (plan.place == WindowPlan::Place::kDefault) {
    // No room beside the main window: over it, right of the picture's left edge.
    const wxRect view = view_.GetScreenRect();
    position = wxPoint(view.GetLeft() + res::kSeparateWindowOffsetX, view.GetTop());
  }
  return {position, wxSize(plan.separate.width, plan.separate.height)};
}

void WindowPlacement::KeepFrameOnScreen() {
  wxWindow* frame = wxGetTopLevelParent(&view_);
  if (frame == nullptr) return;
  const ScreenRect area = WorkArea(frame);
  const wxRect r = frame->GetRect();
  const int x = std::max(area.x, std::min(r.x, area.Right() - r.width));
  const int y = std::max(area.y, std::min(r.y, area.Bottom() - r.height));
  if (x != r.x || y != r.y) frame->Move(x, y);
}

}  // namespace lumiflic
