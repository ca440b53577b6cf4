/*
 * Keeps a table of capture windows by id, each entry pairing a toolkit window with a core that
 * answers requests. Create builds both and hands the window to the core as its CaptureWindowUi;
 * Send passes a request to that core. A window can go through Destroy or be taken away by the
 * toolkit, and either way the entry's window pointers are cleared, so later requests return 0. An
 * entry destroyed while a request is running stays in the table until that request returns.
 */
#include "ui/capture_windows.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <wx/dcbuffer.h>
#include <wx/frame.h>
#include <wx/settings.h>
#include <wx/window.h>

#include "pipeline/yuy2.h"
#include "ui/DriverFormatDlg.h"
#include "ui/stretched_picture.h"

namespace lumiflic {

namespace {

// Gives no parent while the top-level window is hidden, so a dialog is not tied to a frame the
// user can't see.
wxWindow* DialogParent(wxWindow* w) {
  wxWindow* top = w ? wxGetTopLevelParent(w) : nullptr;
  return top && top->IsShown() ? top : nullptr;
}

// The child layout: invisible, it only delivers frames.
class ChildCaptureWindow final : public wxWindow, public CaptureWindowUi {
 public:
  ChildCaptureWindow(wxWindow* view, const wxString& title)
      : wxWindow(view, wxID_ANY, wxPoint(0, 0), wxSize(0, 0), 0, title) {
    Hide();
  }
  bool ShowFormatDialog(CaptureDriver& driver) override {
    return RunDriverFormatDialog(DialogParent(GetParent()), driver);
  }
  void ShowFrame(const VideoFormat&, const FrameView&, bool) override {}
};

// The separate layout: a top-level window showing each grabbed frame unprocessed.
class SeparateCaptureFrame final : public wxFrame, public CaptureWindowUi {
 public:
  SeparateCaptureFrame(wxWindow* view, const CaptureWindowParams& params)
      : wxFrame(nullptr, wxID_ANY, wxString::FromUTF8(params.title), wxPoint(params.x, params.y),
                wxSize(params.width, params.height), wxDEFAULT_FRAME_STYLE),
        view_(view) {
    // With this style the toolkit does not erase the background, so OnPaint has to cover the whole
    // client area itself.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &SeparateCaptureFrame::OnPaint, this);
    Bind(wxEVT_CLOSE_WINDOW, &SeparateCaptureFrame::OnClose, this);
  }

  void DisableClose() {
    closeDisabled_ = true;
    EnableCloseButton(false);
  }

  bool ShowFormatDialog(CaptureDriver& driver) override {
    return RunDriverFormatDialog(DialogParent(view_), driver);
  }

  void ShowFrame(const VideoFormat& format, const FrameView& frame, bool scale) override {
    scale_ = scale;
    // Both sides must fit the uint16_t casts below. A frame refused here leaves the last picture
    // up, though the new scale flag is already stored.
    if (format.width < 1 || format.width > 0xFFFF || format.height < 1 || format.height > 0xFFFF ||
        frame.data == nullptr) {
      return;
    }
    const auto w = static_cast<uint16_t>(format.width);
    const auto h = static_cast<uint16_t>(format.height);
    // The size_t operand keeps the product out of int, which 65535 x 65535 would overflow. At 640
    // x 480 there are 307200 pixels: 921600 bytes of picture and 614400 of staging.
    const size_t pixels = size_t{w} * h;
    if (pixels * 3 != picture_.size()) picture_.assign(pixels * 3, 0);
    if (format.compression == kFourccYuy2 && format.bitCount == 16) {
      if (pixels * 2 != staging_.size()) staging_.assign(pixels * 2, 0);
      // A buffer shorter than the frame leaves the tail as it was, zeros or older bytes. Staging
      // is always full size, so the converter never reads past the source buffer's end.
      std::memcpy(staging_.data(), frame.data,
                  std::min<size_t>(frame.bufferLength, staging_.size()));
      ConvertYuy2ToBgr(staging_.data(), picture_.data(), w, h);
    } else if (format.compression == kCompressionRgb && format.bitCount == 24) {
      std::memcpy(picture_.data(), frame.data,
                  std::min<size_t>(frame.bufferLength, picture_.size()));
    } else {
      return;
    }
    width_ = w;
    height_ = h;
    Refresh(false);
    // Paints now instead of waiting for the event loop to get to it.
    Update();
  }

  const std::vector<uint8_t>& Picture() const { return picture_; }

 private:
  void OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    const wxSize client = GetClientSize();
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
    if (width_ == 0) {
      dc.DrawRectangle(wxPoint(0, 0), client);
      return;
    }
    const int w = scale_ ? client.x : width_;
    const int h = scale_ ? client.y : height_;
    const wxBitmap bitmap = stretched_.Render(picture_.data(), width_, height_, w, h);
    if (bitmap.IsOk()) dc.DrawBitmap(bitmap, 0, 0);
    // Fills what the picture leaves bare. An unscaled 640 x 480 picture in an 800 x 600 client
    // area gets a strip 160 x 600 at its right and one 640 x 120 below, which don't overlap.
    if (w < client.x) dc.DrawRectangle(w, 0, client.x - w, client.y);
    if (h < client.y) dc.DrawRectangle(0, h, std::min(w, client.x), client.y - h);
  }

  // The flag covers closes that don't come from the disabled button. A close that can't be vetoed
  // is skipped on to the toolkit's default handling, which destroys the frame.
  void OnClose(wxCloseEvent& event) {
    // Only the program takes this window down (toggle or teardown).
    if (closeDisabled_ && event.CanVeto()) {
      event.Veto();
      return;
    }
    event.Skip();
  }

  wxWindow* view_;
  bool closeDisabled_ = false;
  bool scale_ = false;
  uint16_t width_ = 0;
  uint16_t height_ = 0;
  std::vector<uint8_t> picture_;
  std::vector<uint8_t> staging_;
  StretchedPicture stretched_;
};

}  // namespace

// The toolkit owns the window; only the core belongs to the entry. For the separate layout both
// pointers name the same frame, and for a child `separate` stays null.
struct WxCaptureWindows::Entry {
  wxWindow* window = nullptr;  // nullptr once the toolkit window is gone
  SeparateCaptureFrame* separate = nullptr;
  std::unique_ptr<CaptureWindowCore> core;
  int busy = 0;         // requests being handled
  bool doomed = false;  // destroyed while busy: erased when the request returns
};

WxCaptureWindows::WxCaptureWindows(wxWindow* view, DriverSource& drivers)
    : view_(view), drivers_(drivers) {}

// Unbinds first because a top-level window is deleted later, from the event loop, when its destroy
// event would reach an object that no longer exists.
WxCaptureWindows::~WxCaptureWindows() {
  for (auto& [id, entry] : entries_) {
    if (entry->window) {
      entry->window->Unbind(wxEVT_DESTROY, &WxCaptureWindows::OnWindowDestroyed, this);
      entry->window->Destroy();
    }
  }
}

void WxCaptureWindows::OnWindowDestroyed(wxWindowDestroyEvent& event) {
  event.Skip();
  for (auto& [id, entry] : entries_) {
    // Destroy events also travel up from child windows, so only one sent by the entry's own window
    // counts.
    if (entry->window != nullptr && event.GetEventObject() == entry->window) {
      entry->window = nullptr;
      entry->separate = nullptr;
    }
  }
}

CaptureWindowId WxCaptureWindows::Create(const CaptureWindowParams& params) {
  const CaptureWindowId id = nextId_++;
  auto entry = std::make_unique<Entry>();
  CaptureWindowUi* ui = nullptr;
  if (params.layout == CaptureLayout::kSeparate) {
    auto* frame = new SeparateCaptureFrame(view_, params);
    entry->window = frame;
    entry->separate = frame;
    ui = frame;
  } else {
    auto* child = new ChildCaptureWindow(view_, wxString::FromUTF8(params.title));
    entry->window = child;
    ui = child;
  }
  entry->core = std::make_unique<CaptureWindowCore>(id, drivers_, *ui);
  // A window the window system takes away takes no more requests.
  entry->window->Bind(wxEVT_DESTROY, &WxCaptureWindows::OnWindowDestroyed, this);
  entries_[id] = std::move(entry);
  return id;
}

bool WxCaptureWindows::IsWindow(CaptureWindowId id) const {
  auto it = entries_.find(id);
  return it != entries_.end() && it->second->window != nullptr && !it->second->doomed;
}

intptr_t WxCaptureWindows::Send(CaptureWindowId id, const CaptureRequest& request) {
  if (!IsWindow(id)) return 0;
  // The reference survives a Destroy made inside Handle, because a busy entry is only marked
  // doomed, not erased.
  Entry& e = *entries_.at(id);
  ++e.busy;
  const intptr_t result = e.core->Handle(request);
  --e.busy;
  // Requests can nest, so the entry goes when the outermost returns: with two running, busy falls
  // from 2 to 1 and nothing is erased until it reaches 0.
  if (e.doomed && e.busy == 0) Erase(id);
  return result;
}

void WxCaptureWindows::Destroy(CaptureWindowId id) {
  auto it = entries_.find(id);
  if (it == entries_.end() || it->second->doomed) return;
  Entry& e = *it->second;
  // The pointer is already null if the toolkit took the window first; then only the entry is left
  // to remove. Clearing it before Destroy makes IsWindow false at once, even while a request is
  // still running.
  if (e.window) {
    wxWindow* w = e.window;
    e.window = nullptr;
    e.separate = nullptr;
    w->Unbind(wxEVT_DESTROY, &WxCaptureWindows::OnWindowDestroyed, this);
    w->Destroy();
  }
  // A window destroyed from inside one of its own requests (a modal loop in the
  // frame callback) goes once that request has returned.
  if (e.busy > 0) {
    e.doomed = true;
    return;
  }
  Erase(id);
}

void WxCaptureWindows::Erase(CaptureWindowId id) {
  entries_.erase(id);
}

// Does nothing for a child window, which has no separate frame.
void WxCaptureWindows::ShowNoActivate(CaptureWindowId id) {
  if (!IsWindow(id)) return;
  if (auto* frame = entries_.at(id)->separate) frame->ShowWithoutActivating();
}

void WxCaptureWindows::DisableClose(CaptureWindowId id) {
  if (!IsWindow(id)) return;
  if (auto* frame = entries_.at(id)->separate) frame->DisableClose();
}

wxWindow* WxCaptureWindows::Window(CaptureWindowId id) const {
  auto it = entries_.find(id);
  return it == entries_.end() ? nullptr : it->second->window;
}

// Unlike IsWindow, this still finds a doomed entry, or one whose window has gone, until it is
// erased.
CaptureWindowCore* WxCaptureWindows::Core(CaptureWindowId id) const {
  auto it = entries_.find(id);
  return it == entries_.end() ? nullptr : it->second->core.get();
}

}  // namespace lumiflic
