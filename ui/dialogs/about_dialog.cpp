#include "ui/dialogs/about_dialog.h"

#include <utility>

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/font.h>
#include <wx/log.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

// After wx/stattext.h, which it would otherwise hide.
#include <wx/generic/stattextg.h>

#include <wx/toplevel.h>
#include <wx/translation.h>
#include <wx/utils.h>

#include "res/about.h"
#include "res/hand_cursor.xpm"
#include "res/version.h"
#include "ui/dialogs/dialog_layout.h"

namespace lumiflic {

namespace {

constexpr bool IsHostChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.';
}

// RFC 3986 unreserved and sub-delims plus the path separators; no quotes, spaces,
// controls or anything a shell or a browser command line could read as syntax.
constexpr bool IsPathChar(char c) {
  if (IsHostChar(c)) return true;
  for (char allowed : std::string_view("_~/%!$&()*+,;=:@?#")) {
    if (c == allowed) return true;
  }
  return false;
}

constexpr bool PlainHttpsUrl(std::string_view url) {
  constexpr std::string_view scheme = "https://";
  if (url.substr(0, scheme.size()) != scheme) return false;
  url.remove_prefix(scheme.size());
  size_t host = 0;
  while (host < url.size() && IsHostChar(url[host])) ++host;
  if (host == 0 || url[0] == '.' || url[0] == '-') return false;
  if (host < url.size() && url[host] != '/') return false;  // no port, user or odd host
  for (size_t i = host; i < url.size(); ++i) {
    if (!IsPathChar(url[i])) return false;
  }
  return true;
}

static_assert(PlainHttpsUrl(about::kMakerUrl), "the maker's address must be a plain https URL");

UrlLauncherHook& LauncherHook() {
  static UrlLauncherHook hook;
  return hook;
}

// The program's icon: the main window's, where it has one.
wxIcon ProgramIcon(wxWindow* parent) {
  auto* top = wxDynamicCast(parent ? wxGetTopLevelParent(parent) : nullptr, wxTopLevelWindow);
  if (top && top->GetIcon().IsOk()) return top->GetIcon();
  return wxArtProvider::GetIcon(wxART_INFORMATION, wxART_MESSAGE_BOX);
}

// The desktop's font, underlined, as links go.
wxFont LinkFont(const wxFont& dialogFont) {
  wxFont font = dialogFont;
  font.SetUnderlined(true);
  return font;
}

}  // namespace

wxString AboutTitleLine() {
  return wxString::FromUTF8(version::kProductName) + " " +
         wxString::FromUTF8(version::kProductVersion);
}

bool IsPlainHttpsUrl(std::string_view url) {
  return PlainHttpsUrl(url);
}

bool OpenMakerPage(const wxString& url) {
  const wxString configured = wxString::FromUTF8(about::kMakerUrl);
  if (url != configured || !IsPlainHttpsUrl(about::kMakerUrl)) return false;
  if (LauncherHook()) {
    LauncherHook()(configured);
  } else {
    wxLogNull quiet;  // a missing handler is not reported
    wxLaunchDefaultBrowser(configured);
  }
  return true;
}

void SetUrlLauncherHook(UrlLauncherHook hook) {
  LauncherHook() = std::move(hook);
}

wxImage HandCursorImage() {
  wxImage image(hand_cursor_xpm);
  image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_X, 8);
  image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_Y, 6);
  return image;
}

AboutDialog::AboutDialog(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, _("About Lumiflic"), wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX) {
  auto* icon = new wxStaticBitmap(this, wxID_ANY, ProgramIcon(parent));
  // The product name takes no mnemonic processing.
  auto* name = new wxStaticText(this, wxID_ANY, wxControl::EscapeMnemonics(AboutTitleLine()));
  auto* notice = new wxStaticText(this, wxID_ANY, wxString::FromUTF8(about::kNotice));
  auto* ok = new wxButton(this, wxID_OK, _("OK"));
  SetMinDialogSize(ok, wxSize(38, 16));
  // A generic static text is a window of its own, so it gets clicks and its own cursor.
  auto* link = new wxGenericStaticText(this, kIdLink, wxString::FromUTF8(about::kMakerUrl));
  link->SetFont(LinkFont(GetFont()));
  link->SetForegroundColour(wxColour(0, 0, 255));
  link->SetCursor(wxCursor(HandCursorImage()));
  link->Bind(wxEVT_LEFT_UP, &AboutDialog::OnLinkClicked, this);
  link_ = link;
  auto* credits =
      new wxStaticText(this, wxID_ANY,
                       wxGetTranslation(wxString::FromUTF8(about::kCreditProgrammer)) + "\n" +
                           wxGetTranslation(wxString::FromUTF8(about::kCreditSupervisor)));

  // The icon, then the texts from the product's name down to the link, then OK at the
  // top right.
  auto* texts = new wxBoxSizer(wxVERTICAL);
  texts->Add(name);
  texts->Add(credits, wxSizerFlags().Border(wxTOP));
  texts->Add(notice, wxSizerFlags().DoubleBorder(wxTOP));
  texts->Add(link, wxSizerFlags().DoubleBorder(wxTOP));
  auto* top = new wxBoxSizer(wxHORIZONTAL);
  top->Add(icon, wxSizerFlags().CentreVertical().DoubleBorder(wxALL));
  top->Add(texts, wxSizerFlags(1).DoubleBorder(wxTOP | wxBOTTOM));
  top->Add(ok, wxSizerFlags().Top().DoubleBorder(wxALL));
  SetSizerAndFit(top);

  ok->SetDefault();
  FocusOnOpen(this, ok);
}

void AboutDialog::OnLinkClicked(wxMouseEvent& event) {
  OpenMakerPage(wxString::FromUTF8(about::kMakerUrl));
  event.Skip();
}

}  // namespace lumiflic
