#include "ui/app/camera_app.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <wx/dialog.h>
#include <wx/image.h>
#include <wx/log.h>

#include "capture/demo_driver.h"
#include "i18n/cli_text.h"
#include "pipeline/machine_memory.h"
#include "pipeline/translatable.h"
#include "res/version.h"
#include "ui/app/command_ids.h"
#include "ui/app/main_frame.h"
#include "ui/dialogs/about_dialog.h"
#include "ui/dialogs/message_box.h"
#include "ui/dialogs/translations.h"

#if LUMIFLIC_HAVE_V4L2
#include "capture/pipewire/pipewire_driver.h"
#include "capture/v4l2/v4l2_driver.h"
#endif

namespace lumiflic {

namespace {

// Stands in for the cameras of a build without V4L2: none answers.
class NoCameras final : public DriverSource {
 public:
  std::unique_ptr<CaptureDriver> DriverAt(int) override { return nullptr; }
};

}  // namespace

std::unique_ptr<DriverSource> MakeDriverSource(const AppOptions& options,
                                               const std::shared_ptr<NodeMonitor>& monitor) {
  if (options.camera == AppOptions::Camera::kDemo) return std::make_unique<DemoDriverSource>();
#if LUMIFLIC_HAVE_V4L2
  if (!options.devices.empty()) return std::make_unique<V4l2DriverSource>(options.devices);
  // The V4L2 devices, then the cameras only PipeWire reaches.
  auto v4l2 = std::make_unique<V4l2DriverSource>();
  auto pipewire = std::make_unique<PipeWireDriverSource>();
  pipewire->SetListedV4l2Paths([devices = v4l2.get()] {
    std::set<std::string> paths;
    for (const V4l2Node& node : devices->Nodes()) paths.insert(node.path);
    return paths;
  });
  std::vector<std::unique_ptr<DriverSource>> sources;
  // With the node events the devices are asked again only when one came or went.
  if (monitor != nullptr) {
    sources.push_back(std::make_unique<NodeEventSource>(std::move(v4l2), monitor));
  } else {
    sources.push_back(std::move(v4l2));
  }
  sources.push_back(std::move(pipewire));
  return std::make_unique<DriverChain>(std::move(sources));
#else
  return std::make_unique<NoCameras>();
#endif
}

CameraApp::CameraApp(AppOptions options, bool& displayMissing)
    : options_(std::move(options)), displayMissing_(displayMissing) {}

CameraApp::~CameraApp() = default;

bool CameraApp::Initialize(int& argc, wxChar** argv) {
  {
    wxLogNull noBox;  // the toolkit's report of a failed start would need the display
    if (wxApp::Initialize(argc, argv)) return true;
  }
  displayMissing_ = true;
  std::fputs(NoDisplayMessage(std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY")).c_str(),
             stderr);
  return false;
}

std::string NoDisplayMessage(const char* display, const char* waylandDisplay) {
  const auto set = [](const char* v) { return v != nullptr && *v != '\0'; };
  std::string tried;
  if (set(display)) tried = TrFormat(N_("DISPLAY is '%s'"), {display});
  if (set(waylandDisplay)) {
    tried +=
        (tried.empty() ? "" : ", ") + TrFormat(N_("WAYLAND_DISPLAY is '%s'"), {waylandDisplay});
  }
  std::string message =
      "lumiflic: " +
      (tried.empty() ? std::string(Tr(N_("no display to open the window on (DISPLAY is not set).")))
                     : TrFormat(N_("cannot open the display (%s)."), {tried})) +
      "\n";
  return message +
         Tr(N_("Lumiflic is a window program: start it from a desktop session. To apply the "
               "effects\nwithout a window, use lumiflic-filter (see lumiflic-filter --help).\n"));
}

bool CameraApp::OnInit() {
  SetUpTranslations(CatalogDirBesideProgram());
  SetAppName("Lumiflic");
  SetVendorName(wxString::FromUTF8(version::kCompanyName));
  SetAppDisplayName(wxString::FromUTF8(version::kProductName));
  wxInitAllImageHandlers();
  // An unplugged camera's return is told by udev where it runs, and polled where not.
  state_.nodeMonitor = OpenUdevNodeMonitor();
  drivers_ = MakeDriverSource(options_, state_.nodeMonitor);
  state_.virtualCamera = options_.virtualCamera;
  state_.mirror = options_.mirror;
  state_.backgroundOption = options_.background;
  state_.tickIntervalMs = options_.intervalMs.value_or(kDefaultTickIntervalMs);
  state_.everyCameraFrame = options_.everyCameraFrame;

  Bind(wxEVT_MENU, &CameraApp::OnAbout, this, kIdAbout);
  Bind(wxEVT_MENU, &CameraApp::OnQuit, this, kIdExit);

  // A logout, a shutdown, Ctrl+C in the terminal or a closed terminal close the
  // window as its own command does, so that a recording is finished. GLib only
  // notes the signal and runs the handler from whichever loop runs, a modal box's
  // included.
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    g_unix_signal_add(
        signal,
        [](gpointer number) -> gboolean {
          CloseOnSignal(GPOINTER_TO_INT(number));
          return G_SOURCE_CONTINUE;
        },
        GINT_TO_POINTER(signal));
  }

  state_.memoryLimits = QueryMemoryLimits();
  auto* frame = new MainFrame(state_, *drivers_, ScreenPrompter(), options_.dumpOutput);
  SetTopWindow(frame);
  frame->Show();
  frame->Update();
  return true;
}

int CameraApp::OnRun() {
  const int status = wxApp::OnRun();
  // Ended because it could not do its job: no camera, no format it can take.
  return state_.exitStatus != 0 ? state_.exitStatus : status;
}

void CameraApp::OnAbout(wxCommandEvent&) {
  ShowAboutDialog(GetTopWindow());
}

void ShowAboutDialog(wxWindow* parent) {
  // The ticks go on behind the dialog.
  AboutDialog dialog(parent);
  dialog.ShowModal();
}

void CameraApp::OnQuit(wxCommandEvent&) {
  if (wxWindow* top = GetTopWindow()) top->Close();
}

void CameraApp::CloseOnSignal(int signal) {
  // A second signal while the window closes ends the program as the default
  // action would.
  static bool closing = false;
  if (closing || wxTheApp == nullptr) {
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    return;
  }
  closing = true;
  // No box opens from here on: each is answered as if cancelled.
  SetMessageBoxHook([](const wxString&, long style, wxWindow*) {
    return (style & wxCANCEL) != 0 ? wxCANCEL : (style & wxYES_NO) != 0 ? wxNO : wxOK;
  });
  // The boxes and dialogs open now return as if cancelled, so that their loops
  // unwind to the window's close.
  for (wxWindow* w : wxTopLevelWindows) {
    if (auto* dialog = dynamic_cast<wxDialog*>(w); dialog != nullptr && dialog->IsModal()) {
      dialog->EndModal(wxID_CANCEL);
    }
  }
  GList* windows = gtk_window_list_toplevels();
  for (GList* w = windows; w != nullptr; w = w->next) {
    if (GTK_IS_DIALOG(w->data)) gtk_dialog_response(GTK_DIALOG(w->data), GTK_RESPONSE_CANCEL);
  }
  g_list_free(windows);
  if (wxWindow* top = wxTheApp->GetTopWindow()) {
    top->Close(true);
  } else {
    wxTheApp->ExitMainLoop();
  }
  // The window goes at the next idle time; from a GLib source nothing else asks for
  // one soon.
  wxWakeUpIdle();
}

}  // namespace lumiflic
