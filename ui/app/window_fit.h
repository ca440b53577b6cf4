#pragma once

#include <cstdint>

namespace lumiflic {

// Screen geometry in pixels, for placing the program's windows on the work area.
struct ScreenRect {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t Right() const { return x + width; }
  int32_t Bottom() const { return y + height; }
  friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

// A window that shows the camera picture at some width pw and the camera's aspect:
// its outer size is (pw + extraWidth) x (pw * cameraHeight / cameraWidth + extraHeight),
// and pw = cameraWidth is its own size.
struct PictureWindowShape {
  int32_t cameraWidth = 0;
  int32_t cameraHeight = 0;
  int32_t extraWidth = 0;
  int32_t extraHeight = 0;

  int32_t OuterWidth(int32_t pw) const { return pw + extraWidth; }
  int32_t OuterHeight(int32_t pw) const;
};

// Below this picture width a window beside the main one would be too small to be of use.
constexpr int32_t kMinBesidePictureWidth = 160;

// The largest picture width, at most the camera's own, whose window fits within
// `roomWidth` x `roomHeight`; 0 when not even one pixel does.
int32_t FittingPictureWidth(const PictureWindowShape& shape, int32_t roomWidth, int32_t roomHeight);

// Where the separate window goes and how large both windows are.
struct WindowPlan {
  enum class Place { kRight, kBelow, kDefault };
  Place place = Place::kDefault;
  int32_t mainPictureWidth = 0;  // the main window's picture width
  ScreenRect separate;           // the separate window's outer rectangle (kDefault: its size)
};

// The separate window beside the main one, whose outer top-left corner stays at
// (`mainX`, `mainY`): to the right, else below, each at the largest size the work area
// `area` leaves there (the main window keeping its `mainPictureWidth`). Where neither
// leaves room for a useful picture, both pictures shrink alike until the pair fits, to
// the right or below, whichever shows them larger. Where even that does not fit, the
// separate window is left to the caller's default place (kDefault), at the largest size
// the area holds.
WindowPlan PlanSeparateWindow(const PictureWindowShape& main, const PictureWindowShape& separate,
                              int32_t mainX, int32_t mainY, int32_t mainPictureWidth,
                              const ScreenRect& area);

}  // namespace lumiflic
