#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/menu.h>
#include <wx/weakref.h>

#include "capture/demo_driver.h"
#include "res/camera_texts.h"
#include "ui/app/camera_view.h"
#include "ui/app/command_ids.h"
#include "ui/app/format_dialog.h"
#include "ui/app/main_frame.h"
#include "ui/app/prompter.h"

namespace lumiflic::testing {

// Runs the toolkit's pending events until `done` or the time is up.
inline bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 3000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    wxTheApp->Yield(true);
    wxMilliSleep(5);
  }
  return true;
}

inline void Pump(int ms) {
  PumpUntil([] { return false; }, ms);
}

// Schedules `drive` to run inside the next modal loop on the first top-level
// window of type T; whatever modal dialog is still open afterwards is closed, so a
// test never hangs on one.
template <typename T>
void DriveModal(std::function<void(T&)> drive) {
  wxTheApp->CallAfter([drive = std::move(drive)] {
    T* target = nullptr;
    for (wxWindow* w : wxTopLevelWindows) {
      if (auto* t = dynamic_cast<T*>(w); t != nullptr && t->IsShown()) target = t;
    }
    if (target == nullptr) {
      ADD_FAILURE() << "no dialog of the expected type is open";
    } else {
      drive(*target);
    }
    for (wxWindow* w : wxTopLevelWindows) {
      if (auto* d = dynamic_cast<wxDialog*>(w); d != nullptr && d->IsModal()) {
        d->EndModal(wxID_CANCEL);
      }
    }
  });
}

// A press of the button with this id, as the button itself sends it.
inline void ClickButton(wxWindow& dialog, int id) {
  wxWindow* button = dialog.FindWindow(id);
  ASSERT_NE(button, nullptr) << "no control " << id;
  wxCommandEvent event(wxEVT_BUTTON, id);
  event.SetEventObject(button);
  button->ProcessWindowEvent(event);
}

struct BoxCall {
  std::string text;
  long style;
};

// Answers every message box (Yes to questions unless told otherwise) and the
// driver's format dialog, and records them.
class Answers final : public Prompter {
 public:
  int MessageBox(const wxString& text, long style, wxWindow*) override {
    boxes.push_back({text.utf8_string(), style});
    if (onBox) onBox(boxes.back());
    if (style & wxYES_NO) return yes ? wxYES : wxNO;
    return wxOK;
  }
  bool ChooseFormat(wxWindow*, CaptureDriver& driver) override {
    ++formatDialogs;
    if (pick) driver.SetFormat(*pick);
    return confirmFormat;
  }
  void ShowVirtualCameraSetup(wxWindow*) override { ++setupDialogs; }
  bool OpenFolder(const wxString& path) override {
    openedFolders.push_back(path.utf8_string());
    return folderOpens;
  }
  wxString ChoosePicture(wxWindow*) override {
    ++pictureDialogs;
    return wxString::FromUTF8(picture);
  }

  int Count(const std::string& text) const {
    int n = 0;
    for (const auto& b : boxes) n += b.text == text;
    return n;
  }

  std::vector<BoxCall> boxes;
  std::function<void(const BoxCall&)> onBox;
  bool yes = true;
  int formatDialogs = 0;
  int setupDialogs = 0;
  std::vector<std::string> openedFolders;
  bool folderOpens = true;
  // The file the picture chooser gives (empty: cancelled).
  std::string picture;
  int pictureDialogs = 0;
  std::optional<DriverFormat> pick;
  bool confirmFormat = true;
};

// The real frame and view on the demo camera, shown on the (virtual) display.
class AppFixture : public ::testing::Test {
 protected:
  // Creates and shows the frame; with `settle`, waits for its first paint (or for
  // it to close, as it does without a camera).
  void Start(std::unique_ptr<DriverSource> drivers = std::make_unique<DemoDriverSource>(),
             bool settle = true) {
    drivers_ = std::move(drivers);
    frame = new MainFrame(state, *drivers_, answers);
    frameRef = frame;
    view = frame->View();
    frame->Show();
    if (settle) {
      PumpUntil([&] { return !frameRef || (view->IsShownOnScreen() && view->PaintCount() > 0); });
    }
  }

  void TearDown() override {
    if (frameRef) frameRef->Destroy();
    PumpUntil([&] { return !frameRef; });
    Pump(10);
  }

  // Stops the ticks so that nothing but the test paints.
  void StopTicks() { view->Session().Connection().StopTickTimer(); }

  void Tick() { view->Session().Tick(); }

  bool Command(int id) { return MenuId(id); }
  bool MenuId(int id) {
    wxCommandEvent event(wxEVT_MENU, id);
    event.SetEventObject(frame);
    return frame->ProcessWindowEvent(event);
  }

  void Key(wxEventType type, int code, bool alt = false, bool ctrl = false, bool shift = false) {
    wxKeyEvent event(type);
    event.m_keyCode = code;
    event.m_altDown = alt;
    event.m_controlDown = ctrl;
    event.m_shiftDown = shift;
    event.SetEventObject(view);
    view->ProcessWindowEvent(event);
  }
  void KeyDown(int code, bool alt = false, bool ctrl = false, bool shift = false) {
    Key(wxEVT_KEY_DOWN, code, alt, ctrl, shift);
  }
  void KeyUp(int code) { Key(wxEVT_KEY_UP, code); }

  bool Checked(int id) { return CheckedId(id); }
  bool CheckedId(int id) {
    frame->GetMenuBar()->UpdateMenus();
    return frame->GetMenuBar()->IsChecked(id);
  }

  Answers answers;
  ProgramState state;
  std::unique_ptr<DriverSource> drivers_;
  MainFrame* frame = nullptr;
  wxWeakRef<wxWindow> frameRef;
  CameraView* view = nullptr;
};

}  // namespace lumiflic::testing
