/*
 * Builds the menus from the MainMenu() table and joins them to the camera view in one frame. The
 * constructor sets up the menu bar and the event handlers first and creates the view last.
 * TryBefore then offers menu commands and their update requests to the view before the frame's own
 * handlers, such as the full-screen ones, see them.
 */
#include "ui/app/main_frame.h"

#include <wx/menu.h>
#include <wx/translation.h>

#include "pipeline/effect_state.h"
#include "res/version.h"
#include "ui/app/app_icon.h"
#include "ui/app/command_ids.h"
#include "ui/app/effect_texts.h"
#include "ui/app/main_menu.h"
#include "ui/dialogs/translations.h"

namespace lumiflic {

namespace {

// The camera submenu goes into this popup.
constexpr size_t kSettingsPopup = 2;

// Calls itself for submenus, so the table can nest to any depth. The key text is joined on after
// translation and so stays the same in every language.
void AppendItems(wxMenu& menu, std::span<const MenuItem> items) {
  for (const MenuItem& item : items) {
    const wxString text =
        Translate(item.text) + wxString::FromUTF8(item.key.data(), item.key.size());
    switch (item.kind) {
      case MenuItem::Kind::kSeparator:
        menu.AppendSeparator();
        break;
      case MenuItem::Kind::kEffects:
        // Adjacent radio items form one group in the toolkit, so the effects exclude each other.
        for (int mode = 0; mode < kEffectModeCount; ++mode) {
          menu.AppendRadioItem(WxIdForEffect(mode), EffectName(static_cast<EffectMode>(mode)));
        }
        break;
      case MenuItem::Kind::kSubmenu: {
        auto* sub = new wxMenu;
        AppendItems(*sub, item.items);
        menu.AppendSubMenu(sub, text);
        break;
      }
      case MenuItem::Kind::kCheck:
        menu.AppendCheckItem(item.id, text);
        break;
      case MenuItem::Kind::kRadio:
        menu.AppendRadioItem(item.id, text);
        break;
      case MenuItem::Kind::kCommand:
        menu.Append(item.id, text);
        break;
    }
  }
}

}  // namespace

wxMenuBar* BuildMainMenuBar() {
  auto* bar = new wxMenuBar;
  for (const MenuPopup& popup : MainMenu()) {
    auto* menu = new wxMenu;
    AppendItems(*menu, popup.items);
    bar->Append(menu, Translate(popup.text));
  }
  return bar;
}

MainFrame::MainFrame(ProgramState& state, DriverSource& drivers, Prompter& prompter,
                     std::string dumpPath)
    : wxFrame(nullptr, wxID_ANY, wxString::FromUTF8(version::kProductName), wxPoint(200, 200),
              wxSize(280, 180), wxDEFAULT_FRAME_STYLE) {
  SetIcons(AppIconBundle());
  wxMenuBar* bar = BuildMainMenuBar();
  // The cameras, a submenu of the settings: a fifth popup would make the menu bar
  // wider than a 320-pixel picture. The list is made as the menu opens.
  wxMenu* settings = bar->GetMenu(kSettingsPopup);
  // The menu bar owns this menu once it is appended; cameraMenu_ only refers to it.
  cameraMenu_ = new wxMenu;
  settings->AppendSeparator();
  settings->AppendSubMenu(cameraMenu_, _("C&amera"));
  SetMenuBar(bar);
  Bind(wxEVT_MENU_OPEN, [this, settings](wxMenuEvent& e) {
    // Filling already when the settings popup opens has the camera list ready before its submenu
    // is shown.
    if ((e.GetMenu() == settings || e.GetMenu() == cameraMenu_) && view_ != nullptr) {
      view_->FillCameraMenu(*cameraMenu_);
    }
    e.Skip();
  });
  Bind(wxEVT_SET_FOCUS, &MainFrame::OnSetFocus, this);
  // Full screen: the picture fitted whole, as in any window shape; Escape leaves it.
  Bind(
      wxEVT_MENU, [this](wxCommandEvent&) { ShowFullScreen(!IsFullScreen()); }, kIdFullScreen);
  Bind(
      wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { e.Check(IsFullScreen()); }, kIdFullScreen);
  Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
    // Escape is consumed only in full screen and without modifiers; otherwise it is skipped on to
    // the focused window.
    if (e.GetKeyCode() == WXK_ESCAPE && IsFullScreen() && !e.HasAnyModifiers()) {
      ShowFullScreen(false);
      return;
    }
    e.Skip();
  });
  Bind(wxEVT_ACTIVATE, [this](wxActivateEvent& e) {
    // Key presses go to the focused window, so the view gets the focus back whenever the frame
    // becomes active.
    if (e.GetActive() && view_ != nullptr) view_->SetFocus();
    e.Skip();
  });

  // The view's constructor runs the camera start-up with its dialogs, and view_ stays null until
  // it returns. Events handled meanwhile reach the handlers above, which is why they test view_.
  view_ = new CameraView(this, state, drivers, prompter, std::move(dumpPath));
}

void MainFrame::OnSetFocus(wxFocusEvent&) {
  if (view_ != nullptr) view_->SetFocus();
}

bool MainFrame::TryBefore(wxEvent& event) {
  // The view has the first chance at every command and its update request.
  const wxEventType type = event.GetEventType();
  // Events sent by the view itself are left out, as they have already been through its handlers
  // when they reach the frame.
  if (view_ != nullptr && (type == wxEVT_MENU || type == wxEVT_UPDATE_UI) &&
      event.GetEventObject() != view_) {
    // Local processing does not pass the event up to the parent, which would bring it back to this
    // frame. If the view does not handle it, the frame goes on as usual.
    if (view_->ProcessWindowEventLocally(event)) return true;
  }
  return wxFrame::TryBefore(event);
}

}  // namespace lumiflic
