#include "ui/app/header_layout.h"

#include "ui/app/picture_paint.h"

namespace lumiflic {

namespace {

constexpr int32_t kRightMargin = 5;
constexpr int32_t kGap = 8;

}  // namespace

HeaderLayout LayOutHeader(int32_t clientWidth, int32_t nameWidth, int32_t hintX, int32_t hintWidth,
                          int32_t markWidth, int32_t noticeWidth) {
  HeaderLayout l;
  const int32_t right = clientWidth - kRightMargin;
  l.showMark = markWidth > 0;
  l.showNotice = noticeWidth > 0;
  // Mark and notice side by side, or the notice alone where both do not fit.
  if (l.showMark && l.showNotice && markWidth + kGap + noticeWidth > right - kNameX) {
    l.showMark = false;
  }
  int32_t left = right;
  if (l.showNotice) {
    l.noticeX = right - noticeWidth;
    left = l.noticeX;
  }
  if (l.showMark) {
    l.markX = (l.showNotice ? left - kGap : right) - markWidth;
    left = l.markX;
  }
  if (left < kNameX) {
    // Wider than the row: from its left edge, the end cut by the window.
    const int32_t shift = kNameX - left;
    l.markX += shift;
    l.noticeX += shift;
    left = kNameX;
  }
  const bool status = l.showMark || l.showNotice;
  const int32_t limit = status ? left - kGap : right;
  l.showName = nameWidth > 0 && kNameX + nameWidth <= limit;
  l.showHint = l.showName && hintWidth > 0 && hintX + hintWidth <= limit;
  l.hintX = hintX;
  return l;
}

}  // namespace lumiflic
