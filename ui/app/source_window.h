#pragma once

#include <functional>

#include <wx/frame.h>

#include "pipeline/frame_store.h"
#include "ui/app/stretched_picture.h"

namespace lumiflic {

// The separate window "Source Picture": the camera's picture as it arrived, before
// any effect, stretched to the client area. Its close button calls `onCloseButton`,
// which takes it down as the menu command does.
class SourceWindow final : public wxFrame {
 public:
  SourceWindow(const FrameStore& store, const wxPoint& position, const wxSize& size,
               std::function<void()> onCloseButton = {});
  // Paints the store's `current` now.
  void ShowCurrent();
  int PaintCount() const { return paintCount_; }

 private:
  void OnPaint(wxPaintEvent& event);
  void OnClose(wxCloseEvent& event);

  const FrameStore& store_;
  std::function<void()> onCloseButton_;
  StretchedPicture picture_;
  int paintCount_ = 0;
};

}  // namespace lumiflic
