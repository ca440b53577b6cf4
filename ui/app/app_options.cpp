#include "ui/app/app_options.h"

#include <charconv>

#include "capture/camera_connection.h"
#include "res/version.h"

namespace lumiflic {

namespace {

// Milliseconds as the interval dialog takes them: plain decimal digits, in range.
std::optional<uint16_t> ReadIntervalMs(const std::string& text) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  uint64_t ms = 0;
  const auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), ms);
  if (err != std::errc() || end != text.data() + text.size() || ms < kMinTickIntervalMs ||
      ms > kMaxTickIntervalMs) {
    return std::nullopt;
  }
  return static_cast<uint16_t>(ms);
}

}  // namespace

AppOptions ParseAppOptions(const std::vector<std::string>& args) {
  AppOptions o;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    std::string value;
    bool hasValue = false;
    std::string name = a;
    if (const auto eq = a.find('='); a.rfind("--", 0) == 0 && eq != std::string::npos) {
      name = a.substr(0, eq);
      value = a.substr(eq + 1);
      hasValue = true;
    }
    auto takeValue = [&]() -> bool {
      if (hasValue) return true;
      if (i + 1 >= args.size()) {
        o.error = name + " needs a value";
        return false;
      }
      value = args[++i];
      return true;
    };
    if (name == "-h" || name == "--help") {
      o.help = true;
    } else if (name == "--version") {
      o.version = true;
    } else if (name == "--list-cameras") {
      o.listCameras = true;
    } else if (name == "--camera") {
      if (!takeValue()) return o;
      if (value == "demo") {
        o.camera = AppOptions::Camera::kDemo;
      } else if (value == "v4l2") {
        o.camera = AppOptions::Camera::kV4l2;
      } else {
        o.error = "unknown camera '" + value + "' (demo or v4l2)";
        return o;
      }
    } else if (name == "--device") {
      if (!takeValue()) return o;
      if (value.empty()) {
        o.error = "--device needs a path";
        return o;
      }
      o.devices.push_back(value);
    } else if (name == "--virtual-camera") {
      // The device is optional, so it is given only with '='.
      o.virtualCamera = hasValue ? value : std::string();
    } else if (name == "--background") {
      if (!takeValue()) return o;
      const std::string choice = value.substr(0, value.find('='));
      const bool withFile = value.find('=') != std::string::npos;
      if (choice != "as-is" && choice != "blur" && choice != "replace") {
        o.error = "unknown background '" + value + "' (as-is, blur, replace or replace=FILE)";
        return o;
      }
      if (withFile && (choice != "replace" || value.size() == choice.size() + 1)) {
        o.error = "--background " + value + ": only replace takes a picture file, as replace=FILE";
        return o;
      }
      o.background = value;
    } else if (name == "--interval") {
      if (!takeValue()) return o;
      if (value == "camera") {
        o.everyCameraFrame = true;
      } else if (const auto ms = ReadIntervalMs(value)) {
        o.intervalMs = *ms;
        o.everyCameraFrame = false;
      } else {
        o.error = "--interval takes milliseconds from " + std::to_string(kMinTickIntervalMs) +
                  " to " + std::to_string(kMaxTickIntervalMs) + ", or 'camera' (got '" + value +
                  "')";
        return o;
      }
    } else if (name == "--dump-output") {
      if (!takeValue()) return o;
      o.dumpOutput = value;
    } else {
      o.error = "unknown option '" + a + "'";
      return o;
    }
  }
  if (o.camera == AppOptions::Camera::kDemo && !o.devices.empty()) {
    o.error = "--device names a V4L2 camera and cannot be used with --camera demo";
  }
  return o;
}

std::string AppUsage() {
  return "Usage: lumiflic [options]\n"
         "Shows the live camera picture with one of twelve effects.\n"
         "\n"
         "  --camera demo|v4l2   demo: the built-in demo camera; v4l2 (default): the\n"
         "                       video capture devices, probed in device-number order\n"
         "  --device PATH        a V4L2 device to probe instead (e.g. /dev/video2);\n"
         "                       repeat for more, probed in the order given\n"
         "  --list-cameras       list the cameras with their formats and sizes, and exit\n"
         "  --interval MS|camera update the picture every MS milliseconds (" +
         std::to_string(kMinTickIntervalMs) + " to " + std::to_string(kMaxTickIntervalMs) +
         ",\n"
         "                       default " +
         std::to_string(kDefaultTickIntervalMs) +
         "), or at every camera frame; the virtual\n"
         "                       camera and recordings always take every camera frame\n"
         "  --virtual-camera[=DEVICE]\n"
         "                       start with the output to the virtual camera on: the\n"
         "                       v4l2loopback DEVICE, or the first one found\n"
         "  --background blur|replace[=FILE]\n"
         "                       blur what is behind you, or replace it with a JPEG or PNG\n"
         "                       picture (a soft built-in backdrop without FILE); the\n"
         "                       registered background tells you from what is behind\n"
         "  --version            show the version and exit\n"
         "  -h, --help           show this help and exit\n";
}

std::string AppVersionLine() {
  return std::string(version::kProductName) + " " + version::kProductVersion + "\n";
}

}  // namespace lumiflic
