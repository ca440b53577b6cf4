#pragma once

#include <memory>

#include <wx/app.h>

#include "capture/capture_driver.h"
#include "ui/CameraView.h"
#include "ui/app_options.h"

// The application object: creates and shows the main frame, and shows the version
// dialog.
class CCameraApp : public wxApp {
 public:
  // `displayMissing` is set when the toolkit could not start for want of a display.
  CCameraApp(lumiflic::AppOptions options, bool& displayMissing);
  ~CCameraApp() override;

  // Starts the toolkit. Without a display its own report would be a message box, which
  // cannot open there either (GTK aborts the process): say it on stderr instead.
  bool Initialize(int& argc, wxChar** argv) override;
  bool OnInit() override;
  int OnRun() override;
  void OnShowVersion(wxCommandEvent& event);
  void OnAppExit(wxCommandEvent& event);

 private:
  lumiflic::AppOptions options_;
  bool& displayMissing_;
  std::unique_ptr<lumiflic::DriverSource> drivers_;
  lumiflic::ProgramState state_;
};

// What stderr says when no display can be opened: which one was tried, and what helps.
std::string NoDisplayMessage(const char* display, const char* waylandDisplay);

// The version dialog, run modally over `parent`.
void ShowVersionDialog(wxWindow* parent);

// The cameras the options name: the demo camera, or the V4L2 devices.
std::unique_ptr<lumiflic::DriverSource> MakeDriverSource(const lumiflic::AppOptions& options);
