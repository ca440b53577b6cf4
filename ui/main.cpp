#include <cstdio>
#include <string>
#include <vector>

#include <wx/app.h>

#include "ui/CameraApp.h"
#include "ui/app_options.h"

int main(int argc, char** argv) {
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
  // Our own options are read; the toolkit sees only the program name (and keeps
  // its own display options out of ours).
  int wxArgc = 1;
  bool displayMissing = false;
  wxApp::SetInstance(new CCameraApp(std::move(options), displayMissing));
  const int status = wxEntry(wxArgc, argv);
  return displayMissing ? 1 : status;
}
