/*
 * Builds the camera source the options ask for, hands it with the shared program state to a new
 * main frame, and answers the application-wide version and exit commands. The source and the state
 * are members of the application object and must be filled before the frame is created. When the
 * event loop ends, a non-zero exit status left in the state becomes the program's status.
 */
#include "ui/CameraApp.h"

#include <wx/image.h>

#include "capture/demo_driver.h"
#include "res/resource.h"
#include "res/strings.h"
#include "res/version.h"
#include "ui/MainFrame.h"
#include "ui/VersionDlg.h"
#include "ui/command_ids.h"
#include "ui/translations.h"

#if LUMIFLIC_HAVE_V4L2
#include "capture/v4l2/v4l2_driver.h"
#endif

using namespace lumiflic;

namespace {

// Stands in for the cameras of a build without V4L2: none answers.
class NoCameras final : public DriverSource {
 public:
  std::unique_ptr<CaptureDriver> DriverAt(int) override { return nullptr; }
};

}  // namespace

std::unique_ptr<DriverSource> MakeDriverSource(const AppOptions& options) {
  // Tested first, so a device list given along with the demo camera is ignored.
  if (options.camera == AppOptions::Camera::kDemo) return std::make_unique<DemoDriverSource>();
#if LUMIFLIC_HAVE_V4L2
  if (!options.devices.empty()) return std::make_unique<V4l2DriverSource>(options.devices);
  return std::make_unique<V4l2DriverSource>();
#else
  return std::make_unique<NoCameras>();
#endif
}

CCameraApp::CCameraApp(AppOptions options) : options_(std::move(options)) {}

CCameraApp::~CCameraApp() = default;

bool CCameraApp::OnInit() {
  SetUpTranslations(CatalogDirBesideProgram());
  SetAppName("Lumiflic");
  SetVendorName(wxString::FromUTF8(version::kCompanyName));
  SetAppDisplayName(wxString::FromUTF8(res::LoadResString(res::IDS_APP_TITLE).data()));
  wxInitAllImageHandlers();
  drivers_ = MakeDriverSource(options_);
  // Must precede the frame: the view copies the device name from the state in its constructor.
  state_.virtualCamera = options_.virtualCamera;

  Bind(wxEVT_MENU, &CCameraApp::OnShowVersion, this, WxIdForCommand(res::ID_APP_ABOUT));
  Bind(wxEVT_MENU, &CCameraApp::OnAppExit, this, WxIdForCommand(res::ID_APP_EXIT));

  auto* frame = new CMainFrame(state_, *drivers_, ScreenPrompter(), options_.dumpOutput);
  SetTopWindow(frame);
  frame->Show();
  frame->Update();
  return true;
}

int CCameraApp::OnRun() {
  // A failed start-up sets exitStatus to 1, which is returned even if the loop itself ends with 0.
  const int status = wxApp::OnRun();
  // Ended because it could not do its job: no camera, no format it can take.
  return state_.exitStatus != 0 ? state_.exitStatus : status;
}

void CCameraApp::OnShowVersion(wxCommandEvent&) {
  ShowVersionDialog(GetTopWindow());
}

void ShowVersionDialog(wxWindow* parent) {
  // The ticks go on behind the dialog.
  CVersionDlg dialog(parent);
  dialog.ShowModal();
}

void CCameraApp::OnAppExit(wxCommandEvent&) {
  // Close sends the frame a close event, so its own close handling runs before the loop ends.
  if (wxWindow* top = GetTopWindow()) top->Close();
}
