#include "ui/app/app_options.h"

#include "res/version.h"

namespace lumiflic {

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
         "  --virtual-camera[=DEVICE]\n"
         "                       start with the output to the virtual camera on: the\n"
         "                       v4l2loopback DEVICE, or the first one found\n"
         "  --version            show the version and exit\n"
         "  -h, --help           show this help and exit\n";
}

std::string AppVersionLine() {
  return std::string(version::kProductName) + " " + version::kProductVersion + "\n";
}

}  // namespace lumiflic
