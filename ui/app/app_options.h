#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lumiflic {

// The window program's command line.
struct AppOptions {
  enum class Camera { kV4l2, kDemo };
  Camera camera = Camera::kV4l2;
  std::vector<std::string> devices;  // --device, in the order given
  std::string dumpOutput;            // hidden: writes each painted picture here
  bool listCameras = false;          // --list-cameras: print the cameras and exit
  // --virtual-camera[=DEVICE]: start with the output on; empty for the first
  // loopback device.
  std::optional<std::string> virtualCamera;
  // --background blur|replace[=FILE]: the stage after the effect from the start.
  std::optional<std::string> background;
  // --interval MS|camera: the tick interval, or a tick for every camera frame.
  std::optional<uint16_t> intervalMs;
  bool everyCameraFrame = false;
  bool mirror = false;  // --mirror: the window shows the picture mirrored
  bool help = false;
  bool version = false;
  std::string error;  // set when the command line could not be read
};

AppOptions ParseAppOptions(const std::vector<std::string>& args);

std::string AppUsage();

// "Lumiflic 1.1.0.1".
std::string AppVersionLine();

}  // namespace lumiflic
