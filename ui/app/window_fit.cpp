#include "ui/app/window_fit.h"

#include <algorithm>

namespace lumiflic {

namespace {

// The largest pw in 1..limit for which `fits` holds, `fits` being true up to some width
// and false beyond it; 0 when it holds for none.
template <typename Fits>
int32_t LargestFitting(int32_t limit, Fits fits) {
  int32_t lo = 0;          // fits (or 0)
  int32_t hi = limit + 1;  // does not fit
  while (hi - lo > 1) {
    const int32_t mid = lo + (hi - lo) / 2;
    (fits(mid) ? lo : hi) = mid;
  }
  return lo;
}

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) {
  return std::max(lo, std::min(v, hi));
}

}  // namespace

int32_t PictureWindowShape::OuterHeight(int32_t pw) const {
  // 64 bits: 65535 x 65535 does not fit 32.
  return static_cast<int32_t>(int64_t{pw} * cameraHeight / cameraWidth) + extraHeight;
}

int32_t FittingPictureWidth(const PictureWindowShape& shape, int32_t roomWidth,
                            int32_t roomHeight) {
  if (shape.cameraWidth <= 0 || shape.cameraHeight <= 0) return 0;
  const int32_t byWidth = roomWidth - shape.extraWidth;
  const int64_t rows = int64_t{roomHeight} - shape.extraHeight;  // picture rows that fit
  if (byWidth < 1 || rows < 0) return 0;
  // pw * h / w <= rows (truncating) exactly when pw * h < (rows + 1) * w.
  const int64_t byHeight = ((rows + 1) * shape.cameraWidth - 1) / shape.cameraHeight;
  const int64_t pw = std::min<int64_t>({shape.cameraWidth, byWidth, byHeight});
  return pw < 1 ? 0 : static_cast<int32_t>(pw);
}

WindowPlan PlanSeparateWindow(const PictureWindowShape& main, const PictureWindowShape& separate,
                              int32_t mainX, int32_t mainY, int32_t mainPictureWidth,
                              const ScreenRect& area) {
  const int32_t useful = std::min(kMinBesidePictureWidth, separate.cameraWidth);
  const auto right = [&](int32_t mainPw, int32_t pw) {
    const int32_t x = mainX + main.OuterWidth(mainPw);
    const int32_t h = separate.OuterHeight(pw);
    return ScreenRect{x, Clamp(mainY, area.y, area.Bottom() - h), separate.OuterWidth(pw), h};
  };
  const auto below = [&](int32_t mainPw, int32_t pw) {
    const int32_t y = mainY + main.OuterHeight(mainPw);
    const int32_t w = separate.OuterWidth(pw);
    return ScreenRect{Clamp(mainX, area.x, area.Right() - w), y, w, separate.OuterHeight(pw)};
  };

  // Beside the main window as it is.
  const int32_t rightPw = FittingPictureWidth(
      separate, area.Right() - (mainX + main.OuterWidth(mainPictureWidth)), area.height);
  const int32_t belowPw = FittingPictureWidth(
      separate, area.width, area.Bottom() - (mainY + main.OuterHeight(mainPictureWidth)));
  // Its own size to the right, else below; else the larger of the two, if of use.
  const int32_t own = separate.cameraWidth;
  const bool toRight = rightPw == own || (belowPw < own && rightPw >= belowPw);
  if (std::max(rightPw, belowPw) >= useful) {
    return toRight ? WindowPlan{WindowPlan::Place::kRight, mainPictureWidth,
                                right(mainPictureWidth, rightPw)}
                   : WindowPlan{WindowPlan::Place::kBelow, mainPictureWidth,
                                below(mainPictureWidth, belowPw)};
  }

  // Both smaller, side by side or one above the other.
  const int32_t pairRight = LargestFitting(mainPictureWidth, [&](int32_t pw) {
    return mainX + main.OuterWidth(pw) + separate.OuterWidth(pw) <= area.Right() &&
           mainY + main.OuterHeight(pw) <= area.Bottom() && separate.OuterHeight(pw) <= area.height;
  });
  const int32_t pairBelow = LargestFitting(mainPictureWidth, [&](int32_t pw) {
    return mainX + main.OuterWidth(pw) <= area.Right() && separate.OuterWidth(pw) <= area.width &&
           mainY + main.OuterHeight(pw) + separate.OuterHeight(pw) <= area.Bottom();
  });
  if (pairRight >= useful && pairRight >= pairBelow) {
    return {WindowPlan::Place::kRight, pairRight, right(pairRight, pairRight)};
  }
  if (pairBelow >= useful) {
    return {WindowPlan::Place::kBelow, pairBelow, below(pairBelow, pairBelow)};
  }

  const int32_t pw = FittingPictureWidth(separate, area.width, area.height);
  return {WindowPlan::Place::kDefault,
          mainPictureWidth,
          {0, 0, separate.OuterWidth(pw), separate.OuterHeight(pw)}};
}

}  // namespace lumiflic
