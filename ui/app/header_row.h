#pragma once

#include <array>
#include <cstdint>

#include <wx/dc.h>
#include <wx/font.h>
#include <wx/string.h>
#include <wx/window.h>

#include "effects/effects.h"
#include "ui/app/header_layout.h"
#include "ui/app/picture_paint.h"

namespace lumiflic {

// What the header row shows beside the effect's name and hint, as the view's helpers
// have it at the paint.
struct HeaderTexts {
  const EffectInfo* effect = nullptr;        // nullptr: the camera unplugged, only the right side
  uint32_t fps = 0;                          // the pace while the ticks follow the camera; 0: none
  wxString mark;                             // the recording mark and elapsed time; empty: none
  const wxString* notice = nullptr;          // the saved file's notice, with its whole folder
  const wxString* shortNotice = nullptr;     // the same with its last folder only
  const wxString* backgroundHint = nullptr;  // nullptr: the background stage is off
};

// The row above the picture: the effect's name and hint at the left; at the right the
// pace, the recording mark and the notice, each whole (LayOutHeader). The names, hints
// and their places are measured once with the window's font, not at every paint.
class HeaderRow {
 public:
  explicit HeaderRow(const wxWindow& window);

  void Paint(wxDC& dc, const wxFont& font, int32_t clientWidth, const HeaderTexts& texts);

  // Where the last paint put the texts, and the pace it showed ("30 fps"; empty: none).
  const HeaderLayout& Last() const { return last_; }
  const wxString& PaceShown() const { return paceText_; }

 private:
  std::array<wxString, kEffectModeCount> names_;
  std::array<wxString, kEffectModeCount> hints_;
  std::array<int32_t, kEffectModeCount> nameWidths_{};
  std::array<int32_t, kEffectModeCount> hintWidths_{};
  std::array<int32_t, kEffectModeCount> hintX_{};
  // Where the background's hint goes after each effect's name and hint.
  std::array<int32_t, kEffectModeCount> backgroundHintX_{};
  uint32_t paceFps_ = 0;
  wxString paceText_;
  HeaderLayout last_;
};

// The countdown's seconds, large in the middle of the picture, white on a dark rim so
// they read over any scene. The font is made once per picture size.
class CountdownMark {
 public:
  void Paint(wxDC& dc, const wxFont& font, const PictureRect& pic, int seconds);
  // The seconds the last paint showed (0: none yet).
  int LastShown() const { return lastShown_; }

 private:
  wxFont font_;
  int pixels_ = 0;
  int lastShown_ = 0;
};

}  // namespace lumiflic
