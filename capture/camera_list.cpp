/*
 * Turns cameras into plain CameraEntry records, and those records into one printable text. The
 * V4L2 and demo entries are filled here from their drivers, while PipeWire entries come in ready
 * from the caller. DescribeCameraList touches no device: its text depends on the entries, `where`
 * and the translation in use. A V4L2 camera with a problem stays in the list with its reason
 * instead of being dropped.
 */
#include "capture/camera_list.h"

#include <algorithm>
#include <memory>

#include "capture/demo_driver.h"
#include "capture/v4l2/v4l2_driver.h"
#include "i18n/cli_text.h"
#include "pipeline/quoted_text.h"
#include "pipeline/translatable.h"
#include "pipeline/unit_texts.h"

namespace lumiflic {

namespace {

// An interval numerator of 0 means that no rate was reported; the size then stands alone, as in
// "640x480".
std::string SizeText(const DriverFormat& f) {
  std::string s = std::to_string(f.width) + "x" + std::to_string(f.height);
  if (f.intervalNumerator != 0) {
    s += " (" + FrameRateText(f.intervalNumerator, f.intervalDenominator) + ")";
  }
  return s;
}

// One line a format: its sizes, in the order offered.
void AppendFormats(std::string& out, const std::vector<DriverFormat>& formats) {
  // Groups runs of neighbours, so the order of `formats` decides the lines: YUYV 640x480, YUYV
  // 320x240, MJPG 640x480 gives two lines, and a YUYV entry after the MJPG one would start a
  // third. The inner loop takes at least formats[i] itself, so i moves on each time.
  for (size_t i = 0; i < formats.size();) {
    const DriverFormat& first = formats[i];
    out += "    " + FourccText(first.pixelFormat) + "  " + Escape(first.description);
    if (first.emulated) out += Tr(N_(" (converted by libv4l2)"));
    out += ":";
    size_t j = i;
    for (; j < formats.size() && formats[j].pixelFormat == first.pixelFormat &&
           formats[j].emulated == first.emulated;
         ++j) {
      out += (j == i ? " " : ", ") + SizeText(formats[j]);
    }
    out += "\n";
    i = j;
  }
}

}  // namespace

std::vector<CameraEntry> ListV4l2Cameras(V4l2Syscalls& calls, const std::string& dir,
                                         const std::vector<std::string>& paths) {
  std::vector<CameraEntry> entries;
  for (const std::string& path : paths.empty() ? ListVideoNodes(calls, dir) : paths) {
    V4l2Driver driver(path, calls);
    V4l2Driver::Description d = driver.Describe();
    CameraEntry e;
    e.path = path;
    e.card = d.card;
    e.identity = d.identity;
    e.problem = d.problem;
    e.formats = std::move(d.formats);
    // Reads e.formats, since d.formats was moved from just above.
    e.preferred = DefaultFormat(e.formats);
    entries.push_back(std::move(e));
  }
  return entries;
}

CameraEntry DemoCameraEntry() {
  DemoDriverSource source;
  // The driver is asked without Connect; its name, formats and current format need no connection.
  std::unique_ptr<CaptureDriver> driver = source.DriverAt(0);
  CameraEntry e;
  e.card = driver->Name();
  e.identity = "demo";
  e.formats = driver->Formats();
  // Only what the negotiation takes, as for every camera.
  std::erase_if(e.formats,
                [](const DriverFormat& f) { return !IsAcceptedFormat(DemoVideoFormat(f)); });
  e.preferred = driver->CurrentDriverFormat();
  return e;
}

std::string DescribeCameraList(const std::vector<CameraEntry>& v4l2, const CameraEntry& demo,
                               const std::string& where, const std::vector<CameraEntry>& pipewire) {
  std::string out;
  int usable = 0;
  for (const CameraEntry& e : v4l2) {
    // Names come from drivers and the command line: escaped, one line each.
    out += Escape(e.path);
    if (!e.card.empty()) out += ": " + Escape(e.card);
    if (e.problem != CameraProblem::kNone) {
      out += std::string(" - ") + Tr(CameraProblemText(e.problem)) + "\n";
      // A busy camera may still have told what it offers, so its formats are shown; the other
      // problems give the reason alone.
      if (e.problem == CameraProblem::kBusy) AppendFormats(out, e.formats);
      continue;
    }
    // Counts only V4L2 entries without a problem; 0 brings the closing line even when PipeWire
    // cameras follow.
    ++usable;
    if (e.identity != e.path) out += " [" + Escape(e.identity) + "]";
    out += "\n";
    AppendFormats(out, e.formats);
    if (e.preferred.pixelFormat != 0) {
      out += "    " +
             TrFormat(N_("starts in %s"),
                      {FourccText(e.preferred.pixelFormat) + " " + SizeText(e.preferred)}) +
             "\n";
    }
  }
  if (where.empty()) {
    // The V4L2 cameras were not asked for.
  } else if (v4l2.empty()) {
    out += TrFormat(N_("No V4L2 camera found: %s has no video devices."), {where}) + "\n";
  } else if (usable == 0) {
    out += std::string(Tr(N_("No V4L2 camera can be used (the reasons are above)."))) + "\n";
  }
  for (const CameraEntry& e : pipewire) {
    out += e.identity + ": " + e.card + "\n";
    AppendFormats(out, e.formats);
    if (e.preferred.pixelFormat != 0) {
      out += "    " +
             TrFormat(N_("starts in %s"),
                      {FourccText(e.preferred.pixelFormat) + " " + SizeText(e.preferred)}) +
             "\n";
    }
  }
  out += "demo: " + Escape(Tr(demo.card.c_str())) + " (--camera demo)\n";
  AppendFormats(out, demo.formats);
  return out;
}

}  // namespace lumiflic
