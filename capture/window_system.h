#pragma once

#include <cstdint>
#include <string>

#include "capture/capture_messages.h"

namespace lumiflic {

// A rectangle in screen pixels: left, top, right, bottom.
struct ScreenRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

enum class CaptureLayout {
  kChild,     // an invisible 0 x 0 child of the view; it only delivers frames
  kSeparate,  // a top-level window that shows every grabbed frame
};

struct CaptureWindowParams {
  CaptureLayout layout = CaptureLayout::kChild;
  std::string title;  // UTF-8
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
};

enum class MessageBoxStyle {
  kOk,             // OK button, no icon
  kOkInformation,  // OK button, information icon
};

// The window-system side of the camera connection: the view, the main frame and
// the capture windows. The connection's logic reaches the screen only through it,
// so a recording fake can check the exact sequence of what it asks.
class WindowSystem {
 public:
  // The application's icon 128 as the main frame's large icon.
  virtual void SetFrameLargeIcon() = 0;

  // A new capture window, parented to the view in the child layout.
  virtual CaptureWindowId CreateCaptureWindow(const CaptureWindowParams& params) = 0;
  virtual bool IsWindow(CaptureWindowId window) = 0;
  virtual intptr_t SendCaptureRequest(CaptureWindowId window, const CaptureRequest& request) = 0;
  // Does nothing for a window that is gone.
  virtual void DestroyWindow(CaptureWindowId window) = 0;
  virtual void ShowWindowNoActivate(CaptureWindowId window) = 0;
  // Disables the close item of a top-level capture window: only the program closes it.
  virtual void DisableCloseItem(CaptureWindowId window) = 0;

  // The view's rectangle on the screen.
  virtual ScreenRect ViewWindowRect() = 0;
  // Moves the main frame's top-left corner to (left, top) and gives it a client
  // area of clientWidth x clientHeight (menu bar not counted).
  virtual void MoveFrame(int32_t left, int32_t top, int32_t clientWidth, int32_t clientHeight) = 0;
  // Asks the main frame to close once the current handler has returned.
  virtual void PostCloseFrame() = 0;

  // The view's timer `id`, every `periodMs`; setting it again restarts it.
  virtual void SetTimer(uint32_t id, uint32_t periodMs) = 0;
  virtual void KillTimer(uint32_t id) = 0;

  // A modal message box; returns once dismissed.
  virtual void ShowMessageBox(const std::string& text, MessageBoxStyle style) = 0;

 protected:
  ~WindowSystem() = default;
};

}  // namespace lumiflic
