#pragma once

#include <memory>

#include <wx/app.h>

#include "capture/capture_driver.h"
#include "capture/hotplug/node_monitor.h"
#include "ui/app/app_options.h"
#include "ui/app/camera_view.h"

namespace lumiflic {

// The application object: creates and shows the main frame, and shows the version
// dialog.
class CameraApp : public wxApp {
 public:
  // `displayMissing` is set when the toolkit could not start for want of a display.
  CameraApp(lumiflic::AppOptions options, bool& displayMissing);
  ~CameraApp() override;

  // Starts the toolkit. Without a display its own report would be a message box, which
  // cannot open there either (GTK aborts the process): say it on stderr instead.
  bool Initialize(int& argc, wxChar** argv) override;
  bool OnInit() override;
  int OnRun() override;
  void OnAbout(wxCommandEvent& event);
  void OnQuit(wxCommandEvent& event);

 private:
  // SIGTERM, SIGINT, SIGHUP: answers the open boxes and closes the window; run
  // from the event loop, never inside the signal.
  static void CloseOnSignal(int signal);

  lumiflic::AppOptions options_;
  bool& displayMissing_;
  std::unique_ptr<lumiflic::DriverSource> drivers_;
  lumiflic::ProgramState state_;
};

// What stderr says when no display can be opened: which one was tried, and what helps.
std::string NoDisplayMessage(const char* display, const char* waylandDisplay);

// The about dialog, run modally over `parent`.
void ShowAboutDialog(wxWindow* parent);

// The cameras the options name: the demo camera, or the V4L2 devices (asked again
// only on `monitor`'s news, where there is one).
std::unique_ptr<lumiflic::DriverSource> MakeDriverSource(
    const lumiflic::AppOptions& options, const std::shared_ptr<NodeMonitor>& monitor = nullptr);

}  // namespace lumiflic
