#include "ui/app/source_window.h"

#include <wx/dcclient.h>
#include <wx/settings.h>

#include "res/camera_texts.h"
#include "ui/dialogs/translations.h"

namespace lumiflic {

SourceWindow::SourceWindow(const FrameStore& store, const wxPoint& position, const wxSize& size)
    : wxFrame(nullptr, wxID_ANY, Translate(res::kSeparateWindowTitle), position, size,
              wxDEFAULT_FRAME_STYLE),
      store_(store) {
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  EnableCloseButton(false);
  Bind(wxEVT_PAINT, &SourceWindow::OnPaint, this);
  Bind(wxEVT_CLOSE_WINDOW, &SourceWindow::OnClose, this);
}

void SourceWindow::ShowCurrent() {
  Refresh(false);
  Update();
}

void SourceWindow::OnPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  ++paintCount_;
  const wxSize client = GetClientSize();
  if (store_.configured()) {
    if (picture_.Paint(dc, store_.current.data(), store_.width, store_.height, 0, 0, client.x,
                       client.y)) {
      return;
    }
  }
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
  dc.DrawRectangle(wxPoint(0, 0), client);
}

void SourceWindow::OnClose(wxCloseEvent& event) {
  // Only the program takes this window down (the toggle or the teardown).
  if (event.CanVeto()) {
    event.Veto();
    return;
  }
  event.Skip();
}

}  // namespace lumiflic
