// The camera connection on the kernel's virtual camera, run inside the virtual
// machine of v4l2/run_vivid_vm.sh: a V4L2 camera goes through the start-up to the
// running state and delivers frames on every tick, through both layouts of the
// capture window. No display: the window system is a small stand-in that answers
// the driver's format dialog.
#include <linux/videodev2.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "capture/camera_connection.h"
#include "capture/v4l2/v4l2_driver.h"
#include "effects/effects.h"
#include "pipeline/frame_cycle.h"

namespace lumiflic {
namespace {

int failures = 0;

void Check(bool ok, const std::string& what) {
  if (!ok) ++failures;
  std::printf("%s: %s\n", ok ? "ok" : "FAIL", what.c_str());
}

class ProbeWindows final : public WindowSystem, public CaptureWindowUi {
 public:
  ProbeWindows(DriverSource& drivers, uint32_t fourcc) : drivers_(drivers), fourcc_(fourcc) {}

  void SetFrameLargeIcon() override {}
  CaptureWindowId CreateCaptureWindow(const CaptureWindowParams& params) override {
    const CaptureWindowId id = next_++;
    windows_[id] = std::make_unique<CaptureWindowCore>(id, drivers_, *this);
    lastLayout = params.layout;
    return id;
  }
  bool IsWindow(CaptureWindowId id) override { return windows_.count(id) != 0; }
  intptr_t SendCaptureRequest(CaptureWindowId id, const CaptureRequest& r) override {
    const intptr_t result = windows_.at(id)->Handle(r);
    if (r.message == CaptureMessage::kGrabFrame && result != 0) ++delivered;
    return result;
  }
  void DestroyWindow(CaptureWindowId id) override { windows_.erase(id); }
  void ShowWindowNoActivate(CaptureWindowId) override {}
  void DisableCloseItem(CaptureWindowId) override {}
  ScreenRect ViewWindowRect() override { return {0, 0, 642, 507}; }
  void MoveFrame(int32_t, int32_t, int32_t, int32_t) override {}
  void PostCloseFrame() override { closeRequested = true; }
  void SetTimer(uint32_t, uint32_t) override { timerRunning = true; }
  void KillTimer(uint32_t) override { timerRunning = false; }
  void ShowMessageBox(const std::string& text, MessageBoxStyle) override {
    std::printf("message box: %s\n", text.c_str());
    boxes.push_back(text);
  }

  // The user picks the format under test at 640 x 480 in the driver's dialog.
  bool ShowFormatDialog(CaptureDriver& driver) override {
    ++dialogs;
    for (const DriverFormat& f : driver.Formats()) {
      if (f.pixelFormat == fourcc_ && f.width == 640 && f.height == 480 && !f.emulated) {
        return driver.SetFormat(f);
      }
    }
    return false;
  }
  void ShowFrame(const VideoFormat&, const FrameView&, bool) override { ++shown; }

  CaptureLayout lastLayout = CaptureLayout::kChild;
  int delivered = 0;
  int dialogs = 0;
  int shown = 0;
  bool closeRequested = false;
  bool timerRunning = false;
  std::vector<std::string> boxes;

 private:
  DriverSource& drivers_;
  uint32_t fourcc_;
  std::map<CaptureWindowId, std::unique_ptr<CaptureWindowCore>> windows_;
  CaptureWindowId next_ = 1;
};

// A tick as the timer gives it: one period after the last.
void TickAfterPeriod(CameraContext& c, FrameCycleCalls& calls) {
  usleep(static_cast<useconds_t>(c.connection.tickIntervalMs) * 1000);
  RunFrameTick(c.store, c.effects, calls, kEffectTable);
}

struct TickCalls final : FrameCycleCalls {
  void GrabFrame() override { lumiflic::GrabFrame(*context); }
  void NotifyBaseRegistered() override { ++notices; }
  void RepaintNow() override {}
  CameraContext* context = nullptr;
  int notices = 0;
};

void Run(V4l2Syscalls& calls, const std::string& label, uint32_t fourcc) {
  std::printf("--- %s\n", label.c_str());
  V4l2DriverSource source(calls);
  ProbeWindows windows(source, fourcc);
  CameraConnection connection;
  FrameStore store;
  EffectState effects;
  TickCalls ticks;
  CameraContext context(connection, store, effects, windows, ticks);
  ticks.context = &context;

  OpenCameraConnection(context);
  Check(connection.driverIndex == 0, "the probe finds vivid at index 0");
  Check(windows.dialogs == 1, "the format dialog opens once");
  Check(windows.boxes.size() == 1 && windows.boxes[0] == kBaseShotMessage,
        "only the base prompt is shown");
  Check(store.configured() && store.width == 640 && store.height == 480, "store is 640x480");
  const uint32_t expected = fourcc == V4L2_PIX_FMT_YUYV ? kFourccYuy2 : kCompressionRgb;
  Check(store.captureFormat.compression == expected, "the format record is the one picked");
  Check(windows.timerRunning && !windows.closeRequested, "running: the tick timer is on");

  std::vector<uint8_t> previous(store.current.data(), store.current.data() + store.PictureBytes());
  for (int i = 0; i < 6; ++i) {
    effects.mode = static_cast<EffectMode>(i * 2);
    TickAfterPeriod(context, ticks);
  }
  Check(windows.delivered == 6,
        "every tick delivers a frame (" + std::to_string(windows.delivered) + ")");
  Check(ticks.notices == 1, "the base is registered once");
  Check(std::memcmp(previous.data(), store.current.data(), previous.size()) != 0,
        "the frames reach the store");

  ToggleSeparateWindow(context);
  Check(windows.lastLayout == CaptureLayout::kSeparate, "the separate layout");
  TickAfterPeriod(context, ticks);
  Check(windows.delivered == 7 && windows.shown >= 1, "the separate window delivers and shows");
  ToggleSeparateWindow(context);
  TickAfterPeriod(context, ticks);
  Check(windows.delivered == 8 && windows.lastLayout == CaptureLayout::kChild,
        "back in the child layout, frames still come");

  CloseCameraConnection(context);
  Check(!store.configured() && !windows.timerRunning, "teardown releases everything");
}

}  // namespace
}  // namespace lumiflic

int main(int argc, char** argv) {
  using namespace lumiflic;
  const std::string which = argc > 1 ? argv[1] : "libv4l2";
  // Through libv4l2 in YUY2, straight on the kernel in 24-bit BGR.
  if (which == "kernel") {
    Run(KernelSyscalls(), which, V4L2_PIX_FMT_BGR24);
  } else {
    Run(LibV4l2Syscalls(), which, V4L2_PIX_FMT_YUYV);
  }
  std::printf("LUMIFLIC-VM %s: %s (%d failed)\n", which.c_str(), failures == 0 ? "PASS" : "FAIL",
              failures);
  return failures == 0 ? 0 : 1;
}
