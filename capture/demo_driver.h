#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "capture/capture_driver.h"
#include "capture/demo_jpeg.h"
#include "capture/frame_clock.h"

namespace lumiflic {

constexpr uint32_t kFourccYuyv = MakeFourcc('Y', 'U', 'Y', 'V');
constexpr uint32_t kFourccBgr3 = MakeFourcc('B', 'G', 'R', '3');
constexpr uint32_t kFourccMjpg = MakeFourcc('M', 'J', 'P', 'G');

// The built-in camera: a still scene (colour bars, ramps, edges) with a ball that
// moves, the same picture for the same frame index every run.
//
// The scene of frame `frameIndex` as a top-down B,G,R picture of width x height.
void RenderDemoScene(uint32_t width, uint32_t height, uint32_t frameIndex,
                     std::vector<uint8_t>& bgrTopDown);

// The frame bytes the demo camera delivers in `format` for `frameIndex`: BGR24
// bottom-up or YUY2 top-down; every pixel drawn anew. (MJPEG frames are a webcam's,
// compressed and decoded again by the driver.)
// `rowScratch` is working space.
void RenderDemoFrame(const DriverFormat& format, uint32_t frameIndex, std::vector<uint8_t>& out,
                     std::vector<uint8_t>& rowScratch);

// The same frames at the cost of a real camera's: the still scene is drawn once for
// a format and copied, and only the pixels the ball touches are drawn per frame.
class DemoScene {
 public:
  void Render(const DriverFormat& format, uint32_t frameIndex, std::vector<uint8_t>& out);

 private:
  DriverFormat format_{};
  std::vector<uint8_t> still_;
  std::vector<uint8_t> row_;
};

// The formats the demo camera offers: YUY2, BGR24 and MJPEG at 320x240 (60 fps),
// 640x480 and 1280x720 (30 fps). MJPEG frames are compressed and decoded again, frame
// by frame, so the path of most HD webcams runs on every machine.
std::vector<DriverFormat> DemoFormats();

// What the device keeps across connections: its format and the frames it has sent.
struct DemoCameraState {
  DriverFormat format;
  uint32_t frameIndex = 0;  // index of the next frame
};

class DemoCaptureDriver final : public CaptureDriver {
 public:
  explicit DemoCaptureDriver(std::shared_ptr<DemoCameraState> state);

  std::string Name() const override;
  bool Connect() override;
  void Disconnect() override;
  bool IsConnected() const override { return connected_; }
  std::vector<DriverFormat> Formats() const override;
  bool SetFormat(const DriverFormat& format) override;
  DriverFormat CurrentDriverFormat() const override { return state_->format; }
  VideoFormat CurrentFormat() const override;
  bool GrabFrame(FrameReceiver& receiver) override;
  // Its own clock runs at the format's rate while an arrival is set.
  bool DeliversOnItsOwn() const override { return true; }
  void SetFrameArrival(FrameArrival* arrival) override;
  uint64_t DroppedFrames() const override { return frames_.Dropped(); }

 private:
  void StartClock();
  void StopClock();

  std::shared_ptr<DemoCameraState> state_;
  bool connected_ = false;
  FrameArrival* arrival_ = nullptr;
  NewestFrame<uint32_t> frames_;  // frame numbers the clock made ready
  FrameClock clock_;
  std::vector<uint8_t> frame_;
  DemoScene scene_;
  std::vector<uint8_t> rowScratch_;
  DemoJpeg jpeg_;
  std::vector<uint8_t> sent_;  // the compressed frame, sized for the worst case
};

// The demo camera answers at index 0 only.
class DemoDriverSource final : public DriverSource {
 public:
  // Starts in YUY2 at 320x240.
  DemoDriverSource();
  explicit DemoDriverSource(const DriverFormat& initial);

  std::unique_ptr<CaptureDriver> DriverAt(int index) override;
  DemoCameraState& state() { return *state_; }

 private:
  std::shared_ptr<DemoCameraState> state_;
};

// The format record the demo camera reports for a driver format.
VideoFormat DemoVideoFormat(const DriverFormat& format);

}  // namespace lumiflic
