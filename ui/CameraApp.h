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
  explicit CCameraApp(lumiflic::AppOptions options);
  ~CCameraApp() override;

  bool OnInit() override;
  int OnRun() override;
  void OnShowVersion(wxCommandEvent& event);
  void OnAppExit(wxCommandEvent& event);

 private:
  lumiflic::AppOptions options_;
  std::unique_ptr<lumiflic::DriverSource> drivers_;
  lumiflic::ProgramState state_;
};

// The version dialog, run modally over `parent`.
void ShowVersionDialog(wxWindow* parent);

// The cameras the options name: the demo camera, or the V4L2 devices.
std::unique_ptr<lumiflic::DriverSource> MakeDriverSource(const lumiflic::AppOptions& options);
