#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include <wx/font.h>
#include <wx/menu.h>
#include <wx/window.h>

#include "effects/effects.h"
#include "effects/keys.h"
#include "pipeline/effect_state.h"
#include "ui/app/background_commands.h"
#include "ui/app/camera_session.h"
#include "ui/app/header_row.h"
#include "ui/app/mirror.h"
#include "ui/app/output_commands.h"
#include "ui/app/picture_paint.h"
#include "ui/app/program_state.h"
#include "ui/app/prompter.h"
#include "ui/app/source_window.h"
#include "ui/app/stretched_picture.h"
#include "ui/app/window_placement.h"

namespace lumiflic {

class PictureDump;

// The effect key of a toolkit key code: arrows and R, G, B; kNone for others.
EffectKey EffectKeyFor(int wxKeyCode);

// The main frame's one child: paints the processed picture with the effect's name
// and hint, and turns keys and menu commands into changes of the effect state. The
// camera session, the output commands and the window placement it owns do the rest;
// they know it only as the small windows they report to.
class CameraView final : public wxWindow,
                         private SessionWindow,
                         private OutputsWindow,
                         private BackgroundWindow {
 public:
  // Creates the window and runs the camera start-up (its dialogs included). With a
  // `dumpPath`, each painted picture is written there too (a test output).
  CameraView(wxWindow* frame, ProgramState& state, DriverSource& drivers, Prompter& prompter,
             std::string dumpPath = {});
  ~CameraView() override;

  CameraSession& Session() { return session_; }
  OutputCommands& Outputs() { return outputs_; }
  BackgroundCommands& Background() { return background_; }
  // The camera menu, filled afresh each time it opens.
  void FillCameraMenu(wxMenu& menu);
  // Shows or takes down the separate window, then fits the frame to the picture;
  // the ticks pause meanwhile.
  void ToggleSeparateWindow();

  // The separate window, or nullptr while it is off.
  SourceWindow* Source() const { return source_; }
  int PaintCount() const { return paintCount_; }
  // The picture rectangle of the last paint, and whether a picture was drawn.
  const PictureRect& LastPicture() const { return lastPicture_; }
  bool LastPaintDrewPicture() const { return lastPaintDrewPicture_; }
  // Whether the last paint marked the picture as that of an unplugged camera.
  bool LastPaintMarkedUnplugged() const { return lastPaintMarkedUnplugged_; }
  // Where the last paint put the header row's texts.
  const HeaderLayout& LastHeader() const { return header_.Last(); }
  // The countdown's seconds the last paint showed over the picture (0: none yet).
  int LastCountdownShown() const { return countdown_.LastShown(); }
  // The pace the last paint showed in the header row ("30 fps"; empty: the interval's).
  const wxString& PaceShown() const { return header_.PaceShown(); }

 private:
  // The session's window.
  void PaintNow() override;
  void SourceArrived() override;
  void PictureSizeChanged() override;
  void Repaint() override;
  wxWindow* MessageParent() override;
  void CloseProgram() override;
  // The outputs' window (and, with MessageParent, the background commands').
  void RepaintPicture() override;
  void RepaintStatus() override;
  void OutputsChanged() override;
  uint32_t CameraFps() override;

  void OnPaint(wxPaintEvent& event);
  void OnKeyDown(wxKeyEvent& event);
  void OnKeyUp(wxKeyEvent& event);
  void OnSelectEffect(wxCommandEvent& event);
  void OnUpdateSelectEffect(wxUpdateUIEvent& event);
  void OnUpdateSeparateWindow(wxUpdateUIEvent& event);
  void OnSetTickInterval(wxCommandEvent& event);
  void OnSetRegion(wxCommandEvent& event);
  void OnReregisterBase(wxCommandEvent& event);
  // The header row as the helpers have it; without an effect (the camera unplugged,
  // its line drawn) only the right side. The window's size stays as it is.
  void PaintStatus(wxDC& dc, const wxSize& client, const EffectInfo* effect);
  int Box(const char* text, long style);
  // The window's and the outputs' mirroring after View > Mirror or its outputs' item.
  void FollowMirror();

  ProgramState& state_;
  Prompter& prompter_;
  WindowPlacement placement_;
  SourceWindow* source_ = nullptr;
  std::unique_ptr<PictureDump> dump_;
  OutputCommands outputs_;
  BackgroundCommands background_;
  bool mirroringOutputs_ = false;
  MirrorOutputsStage mirrorForOutputs_;
  MirrorOutputsStage mirrorBack_;
  CameraSession session_;
  StretchedPicture picture_;
  int paintCount_ = 0;
  PictureRect lastPicture_;
  bool lastPaintDrewPicture_ = false;
  bool lastPaintMarkedUnplugged_ = false;
  HeaderRow header_;
  CountdownMark countdown_;
};

}  // namespace lumiflic
