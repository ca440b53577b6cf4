/*
 * Builds the main window: a menu bar and an accelerator table translated from the program's
 * resource tables, around one camera view. Both tables pass their command numbers through
 * WxIdForCommand, so a key and a menu entry with the same number raise the same wx id. TryBefore
 * offers menu and update events to the view ahead of the frame's own handlers, and keyboard focus
 * given to the frame is passed on to the view.
 */
#include "ui/MainFrame.h"

#include <vector>

#include <wx/accel.h>
#include <wx/menu.h>

#include "res/menu.h"
#include "res/resource.h"
#include "res/strings.h"
#include "ui/command_ids.h"

using namespace lumiflic;

namespace {

bool IsEffectCommand(uint16_t command) {
  for (uint16_t c : res::kEffectCommands) {
    if (c == command) return true;
  }
  return false;
}

// Codes without a case go through unchanged, which suits letters and digits, where both numberings
// use the ASCII value. Another function or editing key in the table needs its own case here.
int WxKeyFor(uint16_t vk) {
  switch (vk) {
    case res::VK_BACK:
      return WXK_BACK;
    case res::VK_INSERT:
      return WXK_INSERT;
    case res::VK_DELETE:
      return WXK_DELETE;
    case res::VK_F6:
      return WXK_F6;
    default:
      return vk;
  }
}

}  // namespace

wxMenuBar* BuildMainMenuBar() {
  auto* bar = new wxMenuBar;
  for (const res::MenuPopup& popup : res::MainMenu()) {
    auto* menu = new wxMenu;
    for (const res::MenuItem& item : popup.items) {
      // Command 0 marks a separator, so no real entry may use that number.
      if (item.command == 0) {
        menu->AppendSeparator();
        continue;
      }
      const int id = WxIdForCommand(item.command);
      const wxString text = wxString::FromUTF8(item.text.data(), item.text.size());
      // Adjacent radio items form one wx group, so the effect entries have to stay next to each
      // other for wx to treat them as one choice.
      if (IsEffectCommand(item.command)) {
        menu->AppendRadioItem(id, text);
      } else if (item.command == res::ID_SEPARATE_WINDOW) {
        menu->AppendCheckItem(id, text);
      } else {
        menu->Append(id, text);
      }
    }
    bar->Append(menu, wxString::FromUTF8(popup.text.data(), popup.text.size()));
  }
  return bar;
}

wxAcceleratorTable BuildMainAccelerators() {
  std::vector<wxAcceleratorEntry> entries;
  for (const res::Accelerator& a : res::MainAccelerators()) {
    int flags = wxACCEL_NORMAL;
    if (a.modifiers & res::kAccelShift) flags |= wxACCEL_SHIFT;
    if (a.modifiers & res::kAccelControl) flags |= wxACCEL_CTRL;
    if (a.modifiers & res::kAccelAlt) flags |= wxACCEL_ALT;
    entries.emplace_back(flags, WxKeyFor(a.virtualKey), WxIdForCommand(a.command));
  }
  return wxAcceleratorTable(static_cast<int>(entries.size()), entries.data());
}

CMainFrame::CMainFrame(ProgramState& state, DriverSource& drivers, Prompter& prompter,
                       std::string dumpPath)
    : wxFrame(nullptr, wxID_ANY, wxString::FromUTF8(res::LoadResString(res::IDR_MAINFRAME).data()),
              wxPoint(200, 200), wxSize(280, 180), wxDEFAULT_FRAME_STYLE) {
  SetMenuBar(BuildMainMenuBar());
  SetAcceleratorTable(BuildMainAccelerators());
  // The accelerators' commands do nothing, but their keys are taken: they never
  // reach the view as keys.
  for (const res::Accelerator& a : res::MainAccelerators()) {
    Bind(
        wxEVT_MENU, [](wxCommandEvent&) {}, WxIdForCommand(a.command));
  }
  Bind(wxEVT_SET_FOCUS, &CMainFrame::OnSetFocus, this);
  Bind(wxEVT_ACTIVATE, [this](wxActivateEvent& e) {
    if (e.GetActive() && view_ != nullptr) view_->SetFocus();
    e.Skip();
  });

  view_ = new CCameraView(this, state, drivers, prompter, std::move(dumpPath));
}

void CMainFrame::OnSetFocus(wxFocusEvent&) {
  if (view_ != nullptr) view_->SetFocus();
}

bool CMainFrame::TryBefore(wxEvent& event) {
  // The view has the first chance at every command and its update request.
  const wxEventType type = event.GetEventType();
  // Events raised by the view itself are not handed back to it. ProcessWindowEventLocally keeps an
  // unhandled event from climbing to the parent, which is this frame and would enter here again.
  if (view_ != nullptr && (type == wxEVT_MENU || type == wxEVT_UPDATE_UI) &&
      event.GetEventObject() != view_) {
    if (view_->ProcessWindowEventLocally(event)) return true;
  }
  return wxFrame::TryBefore(event);
}
