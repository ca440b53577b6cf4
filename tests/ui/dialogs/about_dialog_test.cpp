/*
 * Checks the version dialog's link, version line, hand cursor and ways to close, and the functions
 * that decide which address may go to the browser. LaunchRecorder stands where the browser would
 * be, through a hook, and RunModal performs the clicks and key presses inside the real modal loop.
 * It returns kStillOpen when none of them closed the dialog. Tests that only look at the controls
 * build the dialog without showing it.
 */
#include <gtest/gtest.h>
#include <wx/stattext.h>

#include "res/about.h"
#include "tests/ui/dialogs/dialog_driver.h"
#include "ui/dialogs/about_dialog.h"

using namespace lumiflic;

namespace {

// Records what would have been handed to the system's browser.
class LaunchRecorder {
 public:
  LaunchRecorder() {
    // The hook keeps this object's address, so it must be cleared before the object goes; a later
    // launch would otherwise write into a dead vector.
    SetUrlLauncherHook([this](const wxString& url) { urls.push_back(url.utf8_string()); });
  }
  ~LaunchRecorder() { SetUrlLauncherHook(nullptr); }
  // A copy would record nothing, as the hook points to the first object, and its destructor would
  // take away that object's hook.
  LaunchRecorder(const LaunchRecorder&) = delete;
  LaunchRecorder& operator=(const LaunchRecorder&) = delete;

  std::vector<std::string> urls;
};

// Sends a press and then a release straight to the link's handlers, at (2, 2) inside it, so no
// real pointer has to be moved.
void ClickLink(AboutDialog& dlg) {
  for (wxEventType type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP}) {
    wxMouseEvent event(type);
    event.m_x = 2;
    event.m_y = 2;
    event.SetEventObject(dlg.Link());
    dlg.Link()->ProcessWindowEvent(event);
  }
}

TEST(AboutDialog, EveryClickOnTheLinkOpensTheConfiguredPage) {
  LaunchRecorder launches;
  AboutDialog dlg(nullptr);
  const int result = RunModal(dlg, [&] {
    ClickLink(dlg);
    ClickLink(dlg);
  });
  EXPECT_EQ(result, kStillOpen) << "the dialog stays open";
  // Two clicks give two launches: the link must not go dead after the first. The parentheses build
  // a vector with two copies of the address.
  EXPECT_EQ(launches.urls, std::vector<std::string>(2, lumiflic::about::kMakerUrl));
}

TEST(AboutDialog, LinkShowsTheAddressInBlueUnderlined) {
  AboutDialog dlg(nullptr);
  ASSERT_NE(dlg.Link(), nullptr);
  EXPECT_EQ(dlg.Link()->GetId(), AboutDialog::kIdLink);
  EXPECT_EQ(dlg.Link()->GetLabel().utf8_string(), lumiflic::about::kMakerUrl);
  EXPECT_EQ(dlg.Link()->GetForegroundColour(), wxColour(0, 0, 255));
  EXPECT_TRUE(dlg.Link()->GetFont().GetUnderlined());
  // No other control may look like the link, or plain text would seem clickable.
  for (wxWindow* child : dlg.GetChildren()) {
    if (child == dlg.Link()) continue;
    EXPECT_FALSE(child->GetFont().GetUnderlined()) << child->GetLabel();
    EXPECT_NE(child->GetForegroundColour(), wxColour(0, 0, 255)) << child->GetLabel();
  }
}

// The version the README and the man page promise, the same as --version prints.
TEST(AboutDialog, ShowsTheVersion) {
  AboutDialog dlg(nullptr);
  const std::string want = std::string("Lumiflic ") + LUMIFLIC_TEST_VERSION;
  bool shown = false;
  // The line may sit in any child control, but the whole label must match, not a part of it.
  for (wxWindow* child : dlg.GetChildren()) shown |= child->GetLabel().utf8_string() == want;
  EXPECT_TRUE(shown) << want;
  EXPECT_EQ(AboutTitleLine().utf8_string(), want);
}

TEST(AboutDialog, HandCursorOnlyOverTheLink) {
  AboutDialog dlg(nullptr);
  EXPECT_TRUE(dlg.Link()->GetCursor().IsOk());
  // A window without a cursor of its own returns an invalid one, so IsOk() being false means that
  // none was set.
  EXPECT_FALSE(dlg.GetCursor().IsOk()) << "the dialog keeps the normal cursor";
  for (wxWindow* child : dlg.GetChildren()) {
    if (child == dlg.Link()) continue;
    EXPECT_FALSE(child->GetCursor().IsOk()) << child->GetLabel();
  }
}

TEST(AboutDialog, HandCursorShape) {
  const wxImage hand = HandCursorImage();
  ASSERT_TRUE(hand.IsOk());
  EXPECT_EQ(hand.GetWidth(), 32);
  EXPECT_EQ(hand.GetHeight(), 32);
  EXPECT_EQ(hand.GetOptionInt(wxIMAGE_OPTION_CUR_HOTSPOT_X), 8);
  EXPECT_EQ(hand.GetOptionInt(wxIMAGE_OPTION_CUR_HOTSPOT_Y), 6);
  ASSERT_TRUE(hand.HasMask());
  const auto transparent = [&](int x, int y) { return hand.IsTransparent(x, y); };
  // The finger tip is the topmost drawn pixel, black, at the hot spot.
  EXPECT_FALSE(transparent(8, 6));
  EXPECT_EQ(hand.GetRed(8, 6), 0);
  // Rows 0 to 5 lie above the hot spot's row 6; with all of them empty, the pixel at (8, 6) is in
  // the topmost drawn row.
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 32; ++x) EXPECT_TRUE(transparent(x, y)) << x << "," << y;
  }
  // Monochrome: every drawn pixel is black or white.
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      if (transparent(x, y)) continue;
      const int r = hand.GetRed(x, y), g = hand.GetGreen(x, y), b = hand.GetBlue(x, y);
      EXPECT_TRUE((r == 0 && g == 0 && b == 0) || (r == 255 && g == 255 && b == 255));
    }
  }
}

TEST(AboutDialog, OkEscapeAndTheCloseBoxClose) {
  const std::pair<const char*, std::function<void(AboutDialog&)>> ways[] = {
      {"OK", [](AboutDialog& d) { Click(d, wxID_OK); }},
      {"Escape", [](AboutDialog& d) { PressEscape(d); }},
      {"close box", [](AboutDialog& d) { d.Close(); }},
  };
  for (const auto& way : ways) {
    AboutDialog dlg(nullptr);
    // Close() works without a button in the title bar, so the flag for the button is checked
    // separately.
    EXPECT_TRUE(dlg.HasFlag(wxCLOSE_BOX));
    const int result = RunModal(dlg, [&] { way.second(dlg); });
    // Which id comes back is left open; anything but kStillOpen shows that the dialog closed by
    // itself and not by the driver.
    EXPECT_NE(result, kStillOpen) << way.first;
  }
}

TEST(AboutDialog, OnlyTheConfiguredAddressIsHandedOver) {
  LaunchRecorder launches;
  // The address must match as a whole: a different page, the right one with text added and an
  // empty one are refused, and nothing reaches the launcher.
  EXPECT_FALSE(OpenMakerPage("https://elsewhere.example/"));
  EXPECT_FALSE(OpenMakerPage(wxString(lumiflic::about::kMakerUrl) + " --new-window"));
  EXPECT_FALSE(OpenMakerPage(""));
  EXPECT_TRUE(launches.urls.empty());
  EXPECT_TRUE(OpenMakerPage(lumiflic::about::kMakerUrl));
  EXPECT_EQ(launches.urls, std::vector<std::string>{lumiflic::about::kMakerUrl});
}

TEST(IsPlainHttpsUrl, AcceptsOnlyPlainHttpsAddresses) {
  EXPECT_TRUE(IsPlainHttpsUrl(lumiflic::about::kMakerUrl));
  for (const char* good :
       {"https://lumiflic.example/", "https://a.example",
        "https://a.example/path/page.html?x=1&y=2#top", "https://a.example/%20"}) {
    EXPECT_TRUE(IsPlainHttpsUrl(good)) << good;
  }
  // Stricter than the URL standard: an upper-case scheme, a user name and a port are refused
  // although they are legal there. So are a missing host, a host that begins with a dash or a dot,
  // and blanks, quotes, backslashes and angle brackets anywhere.
  for (const char* bad :
       {"", "http://a.example/", "HTTPS://a.example/", "https://", "https:///path",
        "file:///etc/passwd", "javascript:alert(1)", " https://a.example/", "https://a.example/ x",
        "https://a.example/\n", "https://a.example/\"", "https://a.example/'",
        "https://a.example/`", "https://user@a.example/", "https://a.example:8080/",
        "https://-a.example/", "https://.a.example/", "https://a.example\\x",
        "https://a.example/<b>"}) {
    EXPECT_FALSE(IsPlainHttpsUrl(bad)) << bad;
  }
}

}  // namespace
