#include <csignal>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include <wx/app.h>

#include "capture/camera_list.h"
#include "i18n/cli_text.h"
#include "ui/app/app_options.h"
#include "ui/app/camera_app.h"

#if LUMIFLIC_HAVE_V4L2
#include "capture/pipewire/pipewire_driver.h"
#include "capture/v4l2/v4l2_syscalls.h"
#endif

int main(int argc, char** argv) {
  lumiflic::SetUpCommandLineTexts();
  std::vector<std::string> args(argv + 1, argv + argc);
  lumiflic::AppOptions options = lumiflic::ParseAppOptions(args);
  if (options.help) {
    std::fputs(lumiflic::AppUsage().c_str(), stdout);
    return 0;
  }
  if (options.version) {
    std::fputs(lumiflic::AppVersionLine().c_str(), stdout);
    return 0;
  }
  if (!options.error.empty()) {
    std::fprintf(stderr, "lumiflic: %s\n%s", options.error.c_str(), lumiflic::AppUsage().c_str());
    return 2;
  }
  if (options.listCameras) {
    // The cameras the program would probe: none but the demo with --camera demo.
    std::vector<lumiflic::CameraEntry> cameras, pipewire;
#if LUMIFLIC_HAVE_V4L2
    if (options.camera == lumiflic::AppOptions::Camera::kV4l2) {
      cameras = lumiflic::ListV4l2Cameras(lumiflic::LibV4l2Syscalls(), "/dev", options.devices);
      // As the probe: PipeWire's cameras only when no devices were named.
      if (options.devices.empty()) {
        lumiflic::PipeWireDriverSource source;
        source.SetListedV4l2Paths([&cameras] {
          std::set<std::string> paths;
          for (const auto& c : cameras) paths.insert(c.path);
          return paths;
        });
        pipewire = lumiflic::ListPipeWireCameras(source);
      }
    }
#endif
    std::string where;  // nothing searched with --camera demo
    if (options.camera == lumiflic::AppOptions::Camera::kV4l2) {
      where = options.devices.empty() ? "/dev" : "--device";
    }
    const std::string text =
        lumiflic::DescribeCameraList(cameras, lumiflic::DemoCameraEntry(), where, pipewire);
    std::fputs(text.c_str(), stdout);
    return 0;
  }
  // Past a file-size limit a write fails with EFBIG, which a recording reports as a
  // full disk, instead of the signal ending the program.
  std::signal(SIGXFSZ, SIG_IGN);
  // Our own options are read; the toolkit sees only the program name (and keeps
  // its own display options out of ours).
  int wxArgc = 1;
  bool displayMissing = false;
  wxApp::SetInstance(new lumiflic::CameraApp(std::move(options), displayMissing));
  const int status = wxEntry(wxArgc, argv);
  return displayMissing ? 1 : status;
}
