#pragma once

#include <cstdint>

#include <wx/gdicmn.h>

#include "pipeline/frame_store.h"

class wxWindow;

namespace lumiflic {

// The toolkit's side of window_fit: sizes the main frame to the camera's picture
// and keeps it on its screen's work area, and places the separate window beside it.
class WindowPlacement {
 public:
  // `view` is the picture's window in the main frame (its top-level parent).
  WindowPlacement(wxWindow& view, const FrameStore& store) : view_(view), store_(store) {}

  // The largest picture width, at most the camera's own, for which the main frame fits
  // the screen's work area; 0 without a picture.
  int32_t FittingPictureWidth() const;
  // Gives the main frame the client size for a picture `pictureWidth` wide at the
  // camera's aspect (0: FittingPictureWidth); it stays where it is.
  void FitFrame(int32_t pictureWidth = 0);
  // The frame's decorations (title, borders, menu bar) are known only once it is
  // shown: a fit before leaves them out, and this fits the frame again then.
  void FitAgainOnceShown();
  // Moves the main frame as little as keeps it inside the work area.
  void KeepFrameOnScreen();
  // Where the separate window goes (beside the main frame where the screen has room),
  // the main frame sized to leave it that room.
  wxRect PlaceSourceWindow();

 private:
  wxWindow& view_;
  const FrameStore& store_;
  bool refitted_ = false;
};

}  // namespace lumiflic
