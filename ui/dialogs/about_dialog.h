#pragma once

#include <functional>
#include <string_view>

#include <wx/cursor.h>
#include <wx/dialog.h>
#include <wx/image.h>

class wxWindow;

namespace lumiflic {

// "About Lumiflic": product, maker, credits and the maker's web address.
class AboutDialog : public wxDialog {
 public:
  enum : int { kIdLink = wxID_HIGHEST + 1 };

  explicit AboutDialog(wxWindow* parent);

  void OnLinkClicked(wxMouseEvent& event);

  wxWindow* Link() const { return link_; }

 private:
  wxWindow* link_ = nullptr;
};

// "Lumiflic 1.1.0.1": the name and the build's version (the project's, as --version
// prints it).
wxString AboutTitleLine();

// A web address we are willing to hand to the system: "https://", a host name, and an
// optional path of plain URL characters (no spaces, quotes or controls).
bool IsPlainHttpsUrl(std::string_view url);

// Opens the maker's page with the system's handler. Anything other than the configured
// address (or a configured address that is not a plain https URL) is refused, and
// nothing is launched. Returns whether the launch was attempted.
bool OpenMakerPage(const wxString& url);

// Tests replace the system's browser launch; an empty hook restores it.
using UrlLauncherHook = std::function<void(const wxString& url)>;
void SetUrlLauncherHook(UrlLauncherHook hook);

// The link's cursor: a 32 x 32 pointing hand, hot spot (8, 6) at the finger tip.
wxImage HandCursorImage();

}  // namespace lumiflic
