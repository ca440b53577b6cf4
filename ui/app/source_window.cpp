/*
 * Shows the store's current frame in a window of its own, stretched over the whole client area. A
 * caller asks for a repaint through ShowCurrent, and the paint handler then reads the store, which
 * must outlive the window.
 */
#include "ui/app/source_window.h"

#include <wx/dcclient.h>
#include <wx/settings.h>

#include "res/camera_texts.h"
#include "ui/dialogs/translations.h"

namespace lumiflic {

SourceWindow::SourceWindow(const FrameStore& store, const wxPoint& position, const wxSize& size,
                           std::function<void()> onCloseButton)
    : wxFrame(nullptr, wxID_ANY, Translate(res::kSeparateWindowTitle), position, size,
              wxDEFAULT_FRAME_STYLE),
      store_(store),
      onCloseButton_(std::move(onCloseButton)) {
  // OnPaint covers every pixel, so the toolkit need not erase first, which could flicker.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, &SourceWindow::OnPaint, this);
  Bind(wxEVT_CLOSE_WINDOW, &SourceWindow::OnClose, this);
}

void SourceWindow::ShowCurrent() {
  Refresh(false);
  // Paints before returning instead of waiting for the event loop.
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
  // Reached without a configured store or when the stretch fails.
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
  dc.DrawRectangle(wxPoint(0, 0), client);
}

void SourceWindow::OnClose(wxCloseEvent& event) {
  // The close button does what the menu command does: the program takes the window
  // down (and the menu's mark with it) after this event.
  if (event.CanVeto()) {
    event.Veto();
    if (onCloseButton_) CallAfter([this] { onCloseButton_(); });
    return;
  }
  // A close that cannot be vetoed goes on to the default handler, which destroys the window.
  event.Skip();
}

}  // namespace lumiflic
