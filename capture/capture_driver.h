#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "capture/frame_arrival.h"
#include "pipeline/translatable.h"
#include "pipeline/video_format.h"

namespace lumiflic {

// One frame as a driver hands it over, valid only during the hand-off: its bytes
// and their length.
struct FrameView {
  const uint8_t* data = nullptr;
  uint32_t bufferLength = 0;
  // 24-bit RGB rows in the device's top-down order; the store flips them as it
  // copies. YUY2 rows are always top-down.
  bool topDown = false;
  // The driver hands over whole frames only (it drops short ones): a YUY2 frame
  // then need not be kept for completing the next.
  bool whole = false;
  // When the camera captured it, on CLOCK_MONOTONIC (steady_clock); 0 when unknown.
  int64_t captureNs = 0;
};

// One entry of a driver's format dialog: a pixel format at one frame size.
struct DriverFormat {
  uint32_t pixelFormat = 0;  // four-character code as the device names it ('YUYV', 'BGR3', 'MJPG')
  uint32_t width = 0;
  uint32_t height = 0;
  bool emulated = false;    // offered by conversion in the capture library, not by the device
  std::string description;  // as the device (or library) describes the format
  // The shortest frame interval the device reports at this size, in seconds
  // (1/30 for 30 fps); 0/0 when it reports none. For the current format: the
  // interval the device runs at.
  uint32_t intervalNumerator = 0;
  uint32_t intervalDenominator = 0;
  friend bool operator==(const DriverFormat&, const DriverFormat&) = default;
};

// Whether `format` reports at least `fps` frames a second.
constexpr bool ReachesFrameRate(const DriverFormat& format, uint32_t fps) {
  return format.intervalNumerator != 0 &&
         uint64_t{format.intervalDenominator} >= uint64_t{fps} * format.intervalNumerator;
}

// Frames a second at `format`'s interval, rounded down; 0 when it reports none.
constexpr uint32_t FramesPerSecond(const DriverFormat& format) {
  return format.intervalNumerator != 0 ? format.intervalDenominator / format.intervalNumerator : 0;
}

// Why a camera did not answer, for a message that names it.
enum class CameraProblem : uint8_t {
  kNone,
  kMissing,     // no such device (unplugged, or never there)
  kNoDevice,    // the node is there, but no device behind it (ENXIO)
  kBadPath,     // the path cannot be followed (a symbolic link loop, a file as a folder)
  kPermission,  // the user may not open a video device (its group is 'video')
  kBusy,        // another program has it
  kNotCamera,   // a node of the device that does not capture video (metadata, output)
  kNoFormat,    // none of its formats is one Lumiflic can take
  kGone,        // unplugged while in use
  kRefused,     // the desktop's camera permission (its Camera portal) said no
  kFailed,      // any other refusal
};

// Why, as an English source text that the window translates where it shows it
// ("/dev/video0 could not be opened: another program is using it.").
constexpr const char* CameraProblemText(CameraProblem problem) {
  switch (problem) {
    case CameraProblem::kNone:
      break;
    case CameraProblem::kMissing:
      return N_("it is not there");
    case CameraProblem::kNoDevice:
      return N_("no device answers there (its driver is not loaded, or the device went away)");
    case CameraProblem::kBadPath:
      return N_(
          "its path cannot be followed (symbolic links in a loop, or a file where a folder "
          "should be)");
    case CameraProblem::kPermission:
      return N_("permission denied (add your user to the 'video' group, then log in again)");
    case CameraProblem::kBusy:
      return N_("another program is using it");
    case CameraProblem::kNotCamera:
      return N_("it is not a video capture device");
    case CameraProblem::kNoFormat:
      return N_("it has no picture format Lumiflic can take");
    case CameraProblem::kGone:
      return N_("it was unplugged");
    case CameraProblem::kRefused:
      return N_(
          "the desktop refused access to the cameras (allow camera access for Lumiflic in "
          "the desktop's privacy settings, then choose the camera again)");
    case CameraProblem::kFailed:
      break;
  }
  return N_("it did not answer");
}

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
  // Why the last Connect failed, or that the device went away since (kGone).
  virtual CameraProblem Problem() const { return CameraProblem::kNone; }
  // Its device is a kernel video node, whose coming and going the node events tell.
  virtual bool IsVideoNode() const { return false; }
  // What stays the same when the device is unplugged and comes back: the bus it
  // sits on, else its path (the device node may get another number).
  virtual std::string Identity() const { return Name(); }

  // The formats and sizes the device offers, for the format dialog.
  virtual std::vector<DriverFormat> Formats() const = 0;
  // Applies a choice; the device may adjust it, so the current format is read back.
  virtual bool SetFormat(const DriverFormat& format) = 0;
  virtual DriverFormat CurrentDriverFormat() const = 0;

  // The current format as the 44-byte record: YUYV as "YUY2" 16 bits, BGR24 as
  // BI_RGB 24 bits (frames bottom-up), anything else with its own code.
  virtual VideoFormat CurrentFormat() const = 0;

  // Takes the newest frame and hands it to `receiver` before returning; false
  // (and no call) when there is none. While an arrival is set, it hands the frame
  // that woke the tick and never waits.
  virtual bool GrabFrame(FrameReceiver& receiver) = 0;

  // Whether the camera can deliver on its own, waking `SetFrameArrival`'s entry for
  // each new frame; otherwise only a timer's grabs take frames.
  virtual bool DeliversOnItsOwn() const { return false; }
  // From now on, each new frame wakes `arrival` (from the camera's thread); nullptr
  // stops the camera's own pace, and once it returns no wake is under way.
  virtual void SetFrameArrival(FrameArrival* /*arrival*/) {}
  // Frames the camera had ready that a newer one replaced before a grab took them,
  // since the connection.
  virtual uint64_t DroppedFrames() const { return 0; }
};

// The drivers the start-up probe tries, by index from 0 until there are no more.
class DriverSource {
 public:
  virtual ~DriverSource() = default;
  // The driver at `index`, or nullptr when there is none. Not yet connected.
  virtual std::unique_ptr<CaptureDriver> DriverAt(int index) = 0;
  // Looks again for devices that came or went since (the indices may change).
  virtual void Refresh() {}
};

// Several sources one after another (the V4L2 devices, then PipeWire's cameras):
// indices run through the first source's drivers, then the next's.
class DriverChain final : public DriverSource {
 public:
  explicit DriverChain(std::vector<std::unique_ptr<DriverSource>> sources)
      : sources_(std::move(sources)) {}
  std::unique_ptr<CaptureDriver> DriverAt(int index) override {
    for (auto& source : sources_) {
      for (int i = 0;; ++i, --index) {
        std::unique_ptr<CaptureDriver> driver = source->DriverAt(i);
        if (!driver) break;
        if (index == 0) return driver;
      }
    }
    return nullptr;
  }
  void Refresh() override {
    for (auto& source : sources_) source->Refresh();
  }

 private:
  std::vector<std::unique_ptr<DriverSource>> sources_;
};

}  // namespace lumiflic
