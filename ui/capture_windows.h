#pragma once

#include <map>
#include <memory>

#include "capture/capture_window.h"
#include "capture/window_system.h"

class wxWindow;
class wxWindowDestroyEvent;

namespace lumiflic {

// The capture windows on screen: each is a capture-layer core with a toolkit
// window, either an invisible child of the view or the top-level "元画像" window
// that shows every grabbed frame. Ids are never reused.
class WxCaptureWindows {
 public:
  WxCaptureWindows(wxWindow* view, DriverSource& drivers);
  ~WxCaptureWindows();
  WxCaptureWindows(const WxCaptureWindows&) = delete;
  WxCaptureWindows& operator=(const WxCaptureWindows&) = delete;

  CaptureWindowId Create(const CaptureWindowParams& params);
  bool IsWindow(CaptureWindowId id) const;
  intptr_t Send(CaptureWindowId id, const CaptureRequest& request);
  void Destroy(CaptureWindowId id);
  void ShowNoActivate(CaptureWindowId id);
  void DisableClose(CaptureWindowId id);

  // The toolkit window, or nullptr when it is gone.
  wxWindow* Window(CaptureWindowId id) const;
  CaptureWindowCore* Core(CaptureWindowId id) const;

 private:
  struct Entry;
  void Erase(CaptureWindowId id);
  void OnWindowDestroyed(wxWindowDestroyEvent& event);

  wxWindow* view_;
  DriverSource& drivers_;
  std::map<CaptureWindowId, std::unique_ptr<Entry>> entries_;
  CaptureWindowId nextId_ = 1;
};

}  // namespace lumiflic
