#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pipeline/video_format.h"

namespace lumiflic {

// One frame as a driver hands it over, valid only during the hand-off: its bytes,
// the length of the capture buffer and the bytes the device actually filled.
struct FrameView {
  const uint8_t* data = nullptr;
  uint32_t bufferLength = 0;
  uint32_t bytesUsed = 0;
  // 24-bit RGB rows in the device's top-down order; the store flips them as it
  // copies. YUY2 rows are always top-down.
  bool topDown = false;
};

// One entry of a driver's format dialog: a pixel format at one frame size.
struct DriverFormat {
  uint32_t pixelFormat = 0;  // four-character code as the device names it ('YUYV', 'BGR3', 'MJPG')
  uint32_t width = 0;
  uint32_t height = 0;
  bool emulated = false;    // offered by conversion in the capture library, not by the device
  std::string description;  // as the device (or library) describes the format
  friend bool operator==(const DriverFormat&, const DriverFormat&) = default;
};

// Whoever takes the frames of a grab: the camera connection.
class FrameReceiver {
 public:
  virtual void OnFrame(const FrameView& header) = 0;

 protected:
  ~FrameReceiver() = default;
};

// A camera behind the capture layer. All calls come from the user-interface thread.
class CaptureDriver {
 public:
  virtual ~CaptureDriver() = default;

  // A name for dialogs and messages ("Demo camera", "/dev/video0: HD Webcam").
  virtual std::string Name() const = 0;

  // Opens the device; false when it does not answer (absent, busy, not a camera).
  virtual bool Connect() = 0;
  virtual void Disconnect() = 0;
  virtual bool IsConnected() const = 0;

  // The formats and sizes the device offers, for the format dialog.
  virtual std::vector<DriverFormat> Formats() const = 0;
  // Applies a choice; the device may adjust it, so the current format is read back.
  virtual bool SetFormat(const DriverFormat& format) = 0;
  virtual DriverFormat CurrentDriverFormat() const = 0;

  // The current format as the 44-byte record: YUYV as "YUY2" 16 bits, BGR24 as
  // BI_RGB 24 bits (frames bottom-up), anything else with its own code.
  virtual VideoFormat CurrentFormat() const = 0;

  // Takes the newest frame and hands it to `receiver` before returning; false
  // (and no call) when there is none.
  virtual bool GrabFrame(FrameReceiver& receiver) = 0;
};

// The drivers the start-up probe tries, by index from 0 until there are no more.
class DriverSource {
 public:
  virtual ~DriverSource() = default;
  // The driver at `index`, or nullptr when there is none. Not yet connected.
  virtual std::unique_ptr<CaptureDriver> DriverAt(int index) = 0;
};

}  // namespace lumiflic
