/*
 * Draws the text row above the picture and the countdown over it. HeaderRow's constructor measures
 * the fixed texts per effect; Paint measures only the changing ones, lets LayOutHeader decide what
 * fits, and draws from that result, which it keeps in last_. The pace is placed first at the far
 * right, and the layout gets only the width left of it. CountdownMark works separately and keeps
 * its own font.
 */
#include "ui/app/header_row.h"

#include <algorithm>

#include <wx/brush.h>
#include <wx/intl.h>
#include <wx/pen.h>

#include "ui/app/effect_texts.h"

namespace lumiflic {

HeaderRow::HeaderRow(const wxWindow& window) {
  for (int mode = 0; mode < kEffectModeCount; ++mode) {
    const auto m = static_cast<EffectMode>(mode);
    names_[mode] = EffectName(m);
    hints_[mode] = EffectHint(m);
    nameWidths_[mode] = window.GetTextExtent(names_[mode]).x;
    hintWidths_[mode] = hints_[mode].empty() ? 0 : window.GetTextExtent(hints_[mode]).x;
    hintX_[mode] = HintX(nameWidths_[mode]);
    // HintX takes the width of a text starting at kNameX, so name and hint together are passed as
    // one wide name. Without an effect hint, the background's hint takes that hint's place.
    backgroundHintX_[mode] =
        hints_[mode].empty() ? hintX_[mode] : HintX(hintX_[mode] + hintWidths_[mode] - kNameX);
  }
}

void HeaderRow::Paint(wxDC& dc, const wxFont& font, int32_t clientWidth, const HeaderTexts& t) {
  dc.SetFont(font);
  dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
  // The pace is formatted only when it changes.
  if (t.fps != paceFps_) {
    paceFps_ = t.fps;
    // TRANSLATORS: the header row: the picture follows the camera at this rate.
    paceText_ = t.fps != 0 ? wxString::Format(_("%u fps"), t.fps) : wxString();
  }
  int right = clientWidth;
  if (!paceText_.empty()) {
    // With a client width of 640 and a pace 50 wide, the text starts at 585 and the rest of the
    // row gets 578.
    right -= 5 + dc.GetTextExtent(paceText_).x;
    dc.SetTextForeground(*wxBLACK);
    dc.DrawText(paceText_, right, kTextY);
    right -= 7;
  }
  const wxSize markExtent = t.mark.empty() ? wxSize() : dc.GetTextExtent(t.mark);
  const int radius = markExtent.y / 3;
  // The dot's diameter and a gap of 4 come before the text: a text 60 wide and 15 high gives
  // radius 5 and a mark 74 wide.
  const int markWidth = t.mark.empty() ? 0 : markExtent.x + 2 * radius + 4;
  // The notice with the saved file's whole folder, or its last folder where the row
  // is too narrow for that.
  static const wxString kNone;
  const wxString& full = t.notice != nullptr ? *t.notice : kNone;
  const wxString& notice =
      full.empty() || dc.GetTextExtent(full).x <= right - 10 || t.shortNotice == nullptr
          ? full
          : *t.shortNotice;
  const int noticeWidth = notice.empty() ? 0 : dc.GetTextExtent(notice).x;
  const EffectInfo* effect = t.effect;
  // Without an effect, 0 is just a valid index: the name and hint widths are passed as 0, so
  // neither is shown.
  const size_t mode = effect != nullptr ? static_cast<size_t>(effect->mode) : 0;
  const HeaderLayout l = LayOutHeader(
      right, effect != nullptr ? nameWidths_[mode] : 0, hintX_[mode],
      effect != nullptr && !hints_[mode].empty() ? hintWidths_[mode] : 0, markWidth, noticeWidth);
  last_ = l;
  dc.SetTextForeground(*wxBLACK);
  if (l.showName) dc.DrawText(names_[mode], kNameX, kTextY);
  if (l.showHint) dc.DrawText(hints_[mode], l.hintX, kTextY);
  // The background's hint after the effect's, where the row has room before the rest.
  if (effect != nullptr && t.backgroundHint != nullptr && (l.showHint || hints_[mode].empty())) {
    // The free space ends at the leftmost thing shown on the right; the mark stands left of the
    // notice, so it is tested first.
    const int end = l.showMark ? l.markX : l.showNotice ? l.noticeX : right;
    if (backgroundHintX_[mode] + dc.GetTextExtent(*t.backgroundHint).x + 8 <= end) {
      dc.DrawText(*t.backgroundHint, backgroundHintX_[mode], kTextY);
    }
  }
  if (l.showNotice) dc.DrawText(notice, l.noticeX, kTextY);
  if (l.showMark) {
    const wxColour red(220, 0, 0);
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(red));
    dc.DrawCircle(l.markX + radius, kTextY + markExtent.y / 2, radius);
    dc.SetTextForeground(red);
    dc.DrawText(t.mark, l.markX + 2 * radius + 4, kTextY);
  }
}

void CountdownMark::Paint(wxDC& dc, const wxFont& font, const PictureRect& pic, int seconds) {
  // A third of the picture's height, at least 12 pixels: 480 gives 160, while 30 gives 12 instead
  // of 10.
  const int pixels = std::max(12, pic.height / 3);
  if (pixels != pixels_) {
    pixels_ = pixels;
    font_ = font.Bold();
    font_.SetPixelSize(wxSize(0, pixels));
  }
  dc.SetFont(font_);
  dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
  const wxString text = wxString::Format("%d", seconds);
  const wxSize extent = dc.GetTextExtent(text);
  const int x = pic.x + (pic.width - extent.x) / 2;
  const int y = pic.y + (pic.height - extent.y) / 2;
  dc.SetTextForeground(*wxBLACK);
  // Four black copies shifted by 2 pixels form the rim; the white text must come last to lie on
  // top of them.
  for (const wxPoint d : {wxPoint(-2, 0), wxPoint(2, 0), wxPoint(0, -2), wxPoint(0, 2)}) {
    dc.DrawText(text, x + d.x, y + d.y);
  }
  dc.SetTextForeground(*wxWHITE);
  dc.DrawText(text, x, y);
  lastShown_ = seconds;
}

}  // namespace lumiflic
