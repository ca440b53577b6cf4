/*
 * Turns the command line into an AppOptions and produces the help and version texts.
 * ParseAppOptions walks the words once from left to right, taking a value either after '=' or from
 * the next word, and stops at the first mistake with a translated message in error. Fields read
 * before the mistake stay filled in, so a caller has to look at error before using the rest.
 * Nothing is printed or opened here; device paths and picture files are passed on unchecked.
 */
#include "ui/app/app_options.h"

#include <charconv>

#include "capture/camera_connection.h"
#include "i18n/cli_text.h"
#include "pipeline/translatable.h"
#include "res/version.h"

namespace lumiflic {

namespace {

// Milliseconds as the interval dialog takes them: plain decimal digits, in range.
std::optional<uint16_t> ReadIntervalMs(const std::string& text) {
  // The digit test turns away signs, spaces and units, so "+100", " 100" and "100ms" are all
  // refused.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  uint64_t ms = 0;
  const auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), ms);
  // A number too long for 64 bits comes back as an error from from_chars, and the range test runs
  // before the value is narrowed to 16 bits.
  if (err != std::errc() || end != text.data() + text.size() || ms < kMinTickIntervalMs ||
      ms > kMaxTickIntervalMs) {
    return std::nullopt;
  }
  return static_cast<uint16_t>(ms);
}

}  // namespace

AppOptions ParseAppOptions(const std::vector<std::string>& args) {
  AppOptions o;
  // A repeated option overrides its earlier value, except --device, which adds to the list. The
  // index also moves inside the body when an option consumes the next word.
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    std::string value;
    bool hasValue = false;
    std::string name = a;
    // Only words starting with "--" are split, and only at the first '=':
    // "--background=replace=a.png" becomes the name "--background" and the value "replace=a.png".
    if (const auto eq = a.find('='); a.rfind("--", 0) == 0 && eq != std::string::npos) {
      name = a.substr(0, eq);
      value = a.substr(eq + 1);
      hasValue = true;
    }
    // Takes the next word whatever it looks like, so "--device --mirror" reads "--mirror" as the
    // path. A value given with '=' counts even when empty; options that cannot use an empty one
    // test for it themselves.
    auto takeValue = [&]() -> bool {
      if (hasValue) return true;
      if (i + 1 >= args.size()) {
        o.error = TrFormat(N_("%s needs a value"), {name});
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
        o.error = TrFormat(N_("unknown camera '%s' (demo or v4l2)"), {value});
        return o;
      }
    } else if (name == "--device") {
      if (!takeValue()) return o;
      if (value.empty()) {
        o.error = Tr(N_("--device needs a path"));
        return o;
      }
      o.devices.push_back(value);
    } else if (name == "--virtual-camera") {
      // The device is optional: given with '=' or as the next word, as the filter
      // takes it; the program takes no other words, so one that is not an option
      // can only be the device.
      if (!hasValue && i + 1 < args.size() && !args[i + 1].empty() && args[i + 1][0] != '-') {
        value = args[++i];
      }
      // Without a device this stores an empty string, which differs from leaving the optional
      // unset: empty means the output is on with the first loopback device, unset means it was not
      // asked for.
      o.virtualCamera = value;
    } else if (name == "--background") {
      if (!takeValue()) return o;
      // Without an '=' find returns npos and substr yields the whole value. "replace=a.png" gives
      // the choice "replace" with a file, "blur" gives "blur" without one.
      const std::string choice = value.substr(0, value.find('='));
      const bool withFile = value.find('=') != std::string::npos;
      if (choice != "as-is" && choice != "blur" && choice != "replace") {
        o.error =
            TrFormat(N_("unknown background '%s' (as-is, blur, replace or replace=FILE)"), {value});
        return o;
      }
      // The size comparison catches an '=' with nothing after it: "replace=" has 8 characters,
      // which is 7 + 1. "blur=a.png" fails on the first half of the test.
      if (withFile && (choice != "replace" || value.size() == choice.size() + 1)) {
        o.error = TrFormat(
            N_("--background %s: only replace takes a picture file, as replace=FILE"), {value});
        return o;
      }
      o.background = value;
    } else if (name == "--mirror") {
      o.mirror = true;
    } else if (name == "--interval") {
      if (!takeValue()) return o;
      if (value == "camera") {
        o.everyCameraFrame = true;
      } else if (const auto ms = ReadIntervalMs(value)) {
        o.intervalMs = *ms;
        // Cleared so that the last --interval wins: "--interval camera --interval 100" ends with a
        // 100 ms tick.
        o.everyCameraFrame = false;
      } else {
        o.error = TrFormat(
            N_("--interval takes milliseconds from %s to %s, or 'camera' (got '%s')"),
            {std::to_string(kMinTickIntervalMs), std::to_string(kMaxTickIntervalMs), value});
        return o;
      }
    } else if (name == "--dump-output") {
      if (!takeValue()) return o;
      o.dumpOutput = value;
    } else {
      o.error = TrFormat(N_("unknown option '%s'"), {a});
      return o;
    }
  }
  // Tested after the loop because the two options may come in either order.
  if (o.camera == AppOptions::Camera::kDemo && !o.devices.empty()) {
    o.error = Tr(N_("--device names a V4L2 camera and cannot be used with --camera demo"));
  }
  return o;
}

std::string AppUsage() {
  std::string text = Tr(N_("Usage:"));
  text += std::string(" lumiflic ") + Tr(N_("[options]")) + "\n";
  text += Tr(N_("Shows the live camera picture with one of twelve effects.\n"));
  text += "\n";
  text +=
      Tr(N_("  --camera demo|v4l2   demo: the built-in demo camera; v4l2 (default): the\n"
            "                       video capture devices, probed in device-number order\n"
            "  --device PATH        a V4L2 device to probe instead (e.g. /dev/video2);\n"
            "                       repeat for more, probed in the order given\n"
            "  --list-cameras       list the cameras with their formats and sizes, and exit\n"));
  // The limits and the default are filled in from the constants, the same ones ReadIntervalMs
  // tests against, so the help cannot drift from what is accepted.
  text +=
      TrFormat(N_("  --interval MS|camera update the picture every MS milliseconds (%s to %s,\n"
                  "                       default %s), or at every camera frame; the virtual\n"
                  "                       camera and recordings always take every camera frame\n"),
               {std::to_string(kMinTickIntervalMs), std::to_string(kMaxTickIntervalMs),
                std::to_string(kDefaultTickIntervalMs)});
  text +=
      Tr(N_("  --virtual-camera [DEVICE]\n"
            "                       start with the output to the virtual camera on: the\n"
            "                       v4l2loopback DEVICE, or the first one found\n"
            "  --background blur|replace[=FILE]\n"
            "                       blur what is behind you, or replace it with a JPEG or PNG\n"
            "                       picture (a soft built-in backdrop without FILE); the\n"
            "                       registered background tells you from what is behind\n"
            "  --mirror             show the picture mirrored, as in a mirror; photos, clips\n"
            "                       and the virtual camera stay unmirrored\n"
            "  --version            show the version and exit\n"
            "  -h, --help           show this help and exit\n"));
  return text;
}

std::string AppVersionLine() {
  return std::string(version::kProductName) + " " + version::kProductVersion + "\n";
}

}  // namespace lumiflic
