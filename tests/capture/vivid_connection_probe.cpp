// The camera connection on the kernel's virtual camera, run inside the virtual
// machine of v4l2/run_vivid_vm.sh: a V4L2 camera goes through the start-up to the
// running state, delivers frames on every tick, and closes and opens again. No
// display: a small stand-in answers the driver's format dialog.
#include <linux/videodev2.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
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

// The user picks the format under test at 640 x 480 in the driver's dialog.
class ProbePrompter final : public CameraPrompter {
 public:
  explicit ProbePrompter(uint32_t fourcc) : fourcc_(fourcc) {}
  bool ChooseFormat(CaptureDriver& driver) override {
    ++dialogs;
    for (const DriverFormat& f : driver.Formats()) {
      if (f.pixelFormat == fourcc_ && f.width == 640 && f.height == 480 && !f.emulated) {
        return driver.SetFormat(f);
      }
    }
    return false;
  }
  void TellUnsupportedFormat() override { boxes.push_back("unsupported"); }
  void PromptBaseShot() override { boxes.push_back("base prompt"); }

  int dialogs = 0;
  std::vector<std::string> boxes;

 private:
  uint32_t fourcc_;
};

struct ProbeTimer final : TickTimer {
  void Start(uint32_t periodMs) override {
    running = true;
    period = periodMs;
  }
  void Stop() override { running = false; }
  void TickSoon() override {}
  bool running = false;
  uint32_t period = 0;
};

struct TickCalls final : FrameCycleCalls {
  void GrabFrame() override { delivered += connection->GrabFrame() ? 1 : 0; }
  void NotifyBaseRegistered() override { ++notices; }
  void RepaintNow() override {}
  CameraConnection* connection = nullptr;
  int delivered = 0;
  int notices = 0;
};

// A tick as the timer gives it: one period after the last.
void TickAfterPeriod(const ProbeTimer& timer, FrameStore& store, EffectState& effects,
                     FrameCycleCalls& calls) {
  usleep(static_cast<useconds_t>(timer.period) * 1000);
  RunFrameTick(store, effects, calls, kEffectTable);
}

void Run(V4l2Syscalls& calls, const std::string& label, uint32_t fourcc) {
  std::printf("--- %s\n", label.c_str());
  V4l2DriverSource source(calls);
  ProbePrompter prompter(fourcc);
  ProbeTimer timer;
  FrameStore store;
  EffectState effects;
  TickCalls ticks;
  CameraConnection connection(store, effects, ticks, timer);
  ticks.connection = &connection;

  Check(connection.OpenFirstCamera(source, prompter) == OpenOutcome::kRunning,
        "the probe finds vivid and the start-up runs");
  Check(prompter.dialogs == 1, "the format dialog opens once");
  Check(prompter.boxes == std::vector<std::string>{"base prompt"}, "only the base prompt is shown");
  Check(store.configured() && store.width == 640 && store.height == 480, "store is 640x480");
  const PixelLayout expected =
      fourcc == V4L2_PIX_FMT_YUYV ? PixelLayout::kYuy2 : PixelLayout::kBgr24;
  Check(store.captureFormat.layout == expected, "the format record is the one picked");
  Check(timer.running && timer.period == 250, "running: the tick timer is on");

  std::vector<uint8_t> previous(store.current.data(), store.current.data() + store.PictureBytes());
  for (int i = 0; i < 6; ++i) {
    effects.mode = static_cast<EffectMode>(i * 2);
    TickAfterPeriod(timer, store, effects, ticks);
  }
  Check(ticks.delivered == 6,
        "every tick delivers a frame (" + std::to_string(ticks.delivered) + ")");
  Check(ticks.notices == 1, "the base is registered once");
  Check(std::memcmp(previous.data(), store.current.data(), previous.size()) != 0,
        "the frames reach the store");

  // A camera switch: close, then open the same camera again.
  connection.Close();
  Check(!store.configured() && !timer.running, "closing releases everything");
  std::unique_ptr<CaptureDriver> again = ProbeDrivers(source);
  Check(again != nullptr, "the camera answers again after closing");
  if (again) {
    Check(connection.Open(std::move(again), prompter) == OpenOutcome::kRunning, "and opens again");
    TickAfterPeriod(timer, store, effects, ticks);
    Check(ticks.delivered == 7, "frames come after reopening");
  }

  connection.Close();
  Check(!store.configured() && !timer.running, "teardown releases everything");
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
