#pragma once

#include <memory>
#include <string>
#include <vector>

#include "capture/capture_driver.h"

namespace lumiflic {

// One camera the user can switch to.
struct CameraChoice {
  std::string name;      // as the driver names it ("/dev/video0: HD Webcam")
  std::string identity;  // what stays the same across an unplug
  bool current = false;
  size_t source = 0;  // which of the sources, and its index there
  int index = 0;
};

// The cameras of several driver sources (the V4L2 devices, then the demo camera),
// asked again each time the list is wanted, so that devices plugged in or taken
// away since show.
class CameraChoices {
 public:
  explicit CameraChoices(std::vector<DriverSource*> sources) : sources_(std::move(sources)) {}

  // Every camera now, the one with `currentIdentity` marked.
  const std::vector<CameraChoice>& Refresh(const std::string& currentIdentity);
  const std::vector<CameraChoice>& Choices() const { return choices_; }

  // A driver for a choice of the last Refresh, not yet connected.
  std::unique_ptr<CaptureDriver> DriverFor(const CameraChoice& choice);

  // After a refresh, a driver for the camera with `identity`, or nullptr while
  // it is not there (unplugged, or back with another identity).
  std::unique_ptr<CaptureDriver> FindAgain(const std::string& identity);

 private:
  std::vector<DriverSource*> sources_;
  std::vector<CameraChoice> choices_;
};

}  // namespace lumiflic
