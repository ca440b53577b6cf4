#pragma once

#include <string>
#include <vector>

#include "capture/capture_driver.h"

namespace lumiflic {

class V4l2Syscalls;

// One camera as a list of cameras shows it: what it is and what it offers.
struct CameraEntry {
  std::string path;  // the device node; empty for the demo camera
  std::string card;  // the card's name ("HD Webcam"), or the demo camera's name
  std::string identity;
  CameraProblem problem = CameraProblem::kNone;
  std::vector<DriverFormat> formats;  // as the format dialog offers them
  DriverFormat preferred;             // the format it starts in (pixelFormat 0: its own)
};

// Every V4L2 video node in `dir` (or the given paths), each asked what it offers
// without streaming.
std::vector<CameraEntry> ListV4l2Cameras(V4l2Syscalls& calls, const std::string& dir,
                                         const std::vector<std::string>& paths = {});

// The demo camera's entry.
CameraEntry DemoCameraEntry();

// The text of `lumiflic --list-cameras`: each V4L2 node with its formats and sizes
// (conversions marked) or the reason it cannot be used, a line when no camera can
// be used, then the demo camera. `where` names what was searched ("/dev"); empty
// when V4L2 cameras were not asked for.
// The PipeWire cameras follow the V4L2 ones, each with its formats.
std::string DescribeCameraList(const std::vector<CameraEntry>& v4l2, const CameraEntry& demo,
                               const std::string& where,
                               const std::vector<CameraEntry>& pipewire = {});

}  // namespace lumiflic
