#pragma once

#include <cstdint>
#include <vector>

#include <wx/bitmap.h>
#include <wx/dc.h>
#include <wx/dialog.h>
#include <wx/image.h>
#include <wx/timer.h>

#include "pipeline/frame_store.h"

namespace lumiflic {

// "Processing Region": picks the processing region on a still of the picture.
// The still (stillWidth x stillHeight x 3 bytes, B,G,R, rows bottom-up) is copied on
// construction. After wxID_OK, `registered` is the new region: the rectangle drawn or
// picked since the last 登録 or 削除, else the one registered last; it always lies within
// 0..stillWidth and 0..stillHeight. Cancel leaves it as it was registered.
class RegionDialog : public wxDialog {
 public:
  enum : int {
    kIdRegister = wxID_HIGHEST + 1,
    kIdDelete,
    kIdSelectWhole,
    kIdSelectUpperHalf,
    kIdSelectLowerHalf,
    kIdSelectLeftHalf,
    kIdSelectRightHalf,
  };
  // The box the still is shown in, in client pixels, whatever the dialog units. A 4:3
  // still fills it; any other keeps its own aspect within it, at its top left.
  static constexpr int kStillScreenWidth = 320;
  static constexpr int kStillScreenHeight = 240;
  static wxSize StillScreenSize(uint16_t stillWidth, uint16_t stillHeight);

  RegionDialog(wxWindow* parent, const uint8_t* still, uint16_t stillWidth, uint16_t stillHeight,
               const lumiflic::Region& region);
  ~RegionDialog() override;

  // Closing mid-drag (Escape, Enter) ends the drag: the capture and the timer go too.
  void EndModal(int retCode) override;

  lumiflic::Region registered;

  // Mouse and button handlers, bound in the constructor; public so they can be driven
  // directly.
  void OnLeftDown(wxMouseEvent& event);
  void OnMouseMove(wxMouseEvent& event);
  void OnLeftUp(wxMouseEvent& event);
  void OnCaptureLost(wxMouseCaptureLostEvent& event);
  void OnTimer(wxTimerEvent& event);
  void OnRegister(wxCommandEvent& event);
  void OnDelete(wxCommandEvent& event);
  void OnSelectWhole(wxCommandEvent& event);
  void OnSelectUpperHalf(wxCommandEvent& event);
  void OnSelectLowerHalf(wxCommandEvent& event);
  void OnSelectLeftHalf(wxCommandEvent& event);
  void OnSelectRightHalf(wxCommandEvent& event);
  void OnPaint(wxPaintEvent& event);

  const lumiflic::Region& Selection() const { return selection_; }
  bool Dragging() const { return dragging_; }
  bool RepaintTimerRunning() const { return repaintTimer_.IsRunning(); }
  // "left:%4d top:%4d right:%4d bottom:%4d" for the selection.
  wxString CoordinateText() const;
  // The still as painted (StillScreenSize), nearest neighbour.
  const wxImage& ScreenStill() const { return screenStill_; }

  // What OnPaint draws: the still, the green selection and red registered outlines, and
  // the coordinate line.
  void Draw(wxDC& dc);

  // Frame pixels <-> screen pixels of the still, truncating towards zero.
  static int32_t ScreenToFrame(int32_t s, int32_t frameSize, int32_t screenSize);
  static int32_t FrameToScreen(int32_t f, int32_t frameSize, int32_t screenSize);

 private:
  void MapPoint(const wxPoint& p);
  void NormaliseSelection();
  void SelectPreset(int32_t left, int32_t top, int32_t right, int32_t bottom);
  void RepaintNow();
  void StopDrag();
  // A drawn or picked rectangle waits for 登録 (or OK).
  void NoteSelection();

  uint16_t stillHeight_;
  uint16_t stillWidth_;
  int32_t screenWidth_;  // the still on the screen
  int32_t screenHeight_;
  lumiflic::Region selection_;
  bool dragging_ = false;
  bool unregistered_ = false;  // the selection is newer than the last 登録 or 削除
  int32_t anchorX_ = 0;
  int32_t anchorY_ = 0;
  int32_t pointX_ = 0;
  int32_t pointY_ = 0;
  std::vector<uint8_t> still_;
  wxImage screenStill_;
  wxBitmap screenBitmap_;
  wxTimer repaintTimer_;
};

}  // namespace lumiflic
