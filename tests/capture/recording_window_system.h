/*
 * Test doubles for the camera and the window system, with which connection code can run without a
 * real device or desktop. Requests to the window system append a line of text to one shared log,
 * so a test can check both what was asked and in which order. Created windows are real
 * CaptureWindowCore objects that get their drivers from the fake camera and call back into the
 * same recorder to show dialogs and frames. The format lives in the camera alone: a scripted
 * dialog step writes it and the drivers read it. The camera must outlive the recorder and the
 * drivers, which hold references to it.
 */
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "capture/camera_connection.h"
#include "capture/capture_window.h"
#include "capture/window_system.h"

namespace lumiflic::testing {

// A camera whose driver answers at chosen indices and reports a chosen format.
class FakeCamera : public DriverSource {
 public:
  struct Driver final : CaptureDriver {
    explicit Driver(FakeCamera& camera) : camera(camera) {}
    std::string Name() const override { return "fake"; }
    bool Connect() override { return connected = true; }
    void Disconnect() override { connected = false; }
    bool IsConnected() const override { return connected; }
    std::vector<DriverFormat> Formats() const override { return {}; }
    bool SetFormat(const DriverFormat&) override { return false; }
    DriverFormat CurrentDriverFormat() const override { return {}; }
    // Read from the camera at each call, so a format picked in the dialog shows at once in drivers
    // that already exist.
    VideoFormat CurrentFormat() const override { return camera.format; }
    bool GrabFrame(FrameReceiver& receiver) override {
      // With no frame set the grab fails and the receiver is never called.
      if (camera.frame.empty()) return false;
      // The view borrows the camera's buffer. The used byte count is whatever the test set, 0 by
      // default, and is not derived from the buffer's size.
      FrameView h{camera.frame.data(), static_cast<uint32_t>(camera.frame.size()),
                  camera.bytesUsed};
      receiver.OnFrame(h);
      return true;
    }
    FakeCamera& camera;
    bool connected = false;
  };

  std::unique_ptr<CaptureDriver> DriverAt(int index) override {
    // Noted before the check, so indices that do not answer are recorded too.
    asked.push_back(index);
    if (answering.count(index) == 0) return nullptr;
    return std::make_unique<Driver>(*this);
  }

  std::set<int> answering;
  VideoFormat format = MakeBgr24Format(320, 240);
  std::vector<uint8_t> frame;
  uint32_t bytesUsed = 0;
  std::vector<int> asked;
};

// One run of the driver's format dialog: the format the user leaves it on, and
// whether they confirm (OK) or cancel.
struct DialogStep {
  // Empty leaves the camera's format as it was.
  std::optional<VideoFormat> pick;
  bool confirm = true;
};

// The window system as the connection sees it, recording every request in order.
// Capture windows are real capture-layer cores on the fake camera.
class RecordingWindowSystem final : public WindowSystem, public CaptureWindowUi {
 public:
  explicit RecordingWindowSystem(FakeCamera& camera) : camera_(camera) {}

  void SetFrameLargeIcon() override { log.push_back("icon 128"); }

  CaptureWindowId CreateCaptureWindow(const CaptureWindowParams& params) override {
    const CaptureWindowId id = nextId_++;
    log.push_back(std::string("create ") +
                  (params.layout == CaptureLayout::kChild ? "child" : "separate") + " \"" +
                  params.title + "\" " + std::to_string(params.x) + "," + std::to_string(params.y) +
                  " " + std::to_string(params.width) + "x" + std::to_string(params.height));
    // The request is already logged and its id used up: if the first creation fails, the next
    // window gets id 2.
    if (failCreate) return kNoCaptureWindow;
    windows_[id] = std::make_unique<CaptureWindowCore>(id, camera_, *this);
    // Kept after the window is destroyed or vanishes, so a test can still read its parameters.
    created[id] = params;
    return id;
  }
  bool IsWindow(CaptureWindowId window) override { return windows_.count(window) != 0; }
  intptr_t SendCaptureRequest(CaptureWindowId window, const CaptureRequest& r) override {
    // Pointers differ from run to run, so the log tells only whether lParam was zero.
    log.push_back("send " + std::to_string(static_cast<uint32_t>(r.message)) + " " +
                  std::to_string(r.wParam) + " " + (r.lParam == 0 ? "0" : "ptr"));
    if (r.message == CaptureMessage::kSetCallbackFrame && r.lParam != 0) {
      callbacks.push_back(r.lParam);
    }
    // The window must still exist: at() throws for an id that was destroyed or has vanished.
    return windows_.at(window)->Handle(r);
  }
  void DestroyWindow(CaptureWindowId window) override {
    log.push_back("destroy");
    windows_.erase(window);
  }
  void ShowWindowNoActivate(CaptureWindowId) override { log.push_back("show no-activate"); }
  void DisableCloseItem(CaptureWindowId) override { log.push_back("disable close"); }

  ScreenRect ViewWindowRect() override { return view; }
  void MoveFrame(int32_t left, int32_t top, int32_t w, int32_t h) override {
    log.push_back("move frame " + std::to_string(left) + "," + std::to_string(top) + " client " +
                  std::to_string(w) + "x" + std::to_string(h));
  }
  void PostCloseFrame() override { log.push_back("post close"); }
  void SetTimer(uint32_t id, uint32_t ms) override {
    log.push_back("set timer " + std::to_string(id) + " " + std::to_string(ms));
  }
  void KillTimer(uint32_t id) override { log.push_back("kill timer " + std::to_string(id)); }
  void ShowMessageBox(const std::string& text, MessageBoxStyle style) override {
    log.push_back(std::string(style == MessageBoxStyle::kOk ? "box " : "info box ") + text);
  }

  bool ShowFormatDialog(CaptureDriver&) override {
    log.push_back("dialog");
    // Without a script the user confirms and changes nothing.
    if (dialog.empty()) return true;
    DialogStep step = dialog.front();
    // With steps A and B, the first call plays A and each later one B.
    if (dialog.size() > 1) dialog.pop_front();
    // Applied even when the step cancels, so a test can pair a changed format with a refusal.
    if (step.pick) camera_.format = *step.pick;
    return step.confirm;
  }
  void ShowFrame(const VideoFormat&, const FrameView&, bool scale) override {
    shownFrames += 1;
    lastShownScaled = scale;
  }

  CaptureWindowCore* Window(CaptureWindowId id) {
    auto it = windows_.find(id);
    return it == windows_.end() ? nullptr : it->second.get();
  }
  // Makes a window vanish without the connection asking, as a crashed one would.
  void Vanish(CaptureWindowId id) { windows_.erase(id); }

  // Lines of the log that start with `prefix`.
  std::vector<std::string> Lines(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const auto& l : log) {
      // Matches only at the start of a line: "box " finds the plain boxes but not those logged as
      // "info box ".
      if (l.rfind(prefix, 0) == 0) out.push_back(l);
    }
    return out;
  }

  std::vector<std::string> log;
  // The script of the driver's dialog; the last step repeats.
  std::deque<DialogStep> dialog;
  ScreenRect view{100, 150, 422, 417};
  bool failCreate = false;
  std::map<CaptureWindowId, CaptureWindowParams> created;
  std::vector<intptr_t> callbacks;
  int shownFrames = 0;
  bool lastShownScaled = false;

 private:
  FakeCamera& camera_;
  std::map<CaptureWindowId, std::unique_ptr<CaptureWindowCore>> windows_;
  CaptureWindowId nextId_ = 1;
};

}  // namespace lumiflic::testing
