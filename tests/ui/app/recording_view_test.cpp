#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include <wx/dcclient.h>
#include <wx/menu.h>

#include "../../capture/connection_fakes.h"
#include "app_fixture.h"
#include "ui/app/effect_texts.h"

namespace lumiflic::testing {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> FilesIn(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) files.push_back(e.path());
  return files;
}

// The real frame and view with HOME and the XDG configuration in a scratch folder,
// so the photos and clips land where the test looks.
class RecordingViewTest : public AppFixture {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/lumiflic-view-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    scratch_ = pattern;
    home_ = scratch_ / "home";
    fs::create_directories(home_);
    for (const char* name : {"HOME", "XDG_CONFIG_HOME"}) {
      const char* value = getenv(name);
      saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    setenv("HOME", home_.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (scratch_ / "config").c_str(), 1);
  }
  void TearDown() override {
    AppFixture::TearDown();
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
    std::error_code ec;
    fs::remove_all(scratch_, ec);
  }

  wxMenuItem* Item(int id) {
    frame->GetMenuBar()->UpdateMenus();
    return frame->GetMenuBar()->FindItem(id);
  }
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) Tick();
  }
  // Past the start-up: the base taken, its boxes answered and forgotten.
  void Ready(bool stopTicks = true) {
    if (stopTicks) StopTicks();
    Ticks(3);
    answers.boxes.clear();
  }
  // The boxes come after the event that found the fault.
  bool WaitForBox() {
    return PumpUntil([&] { return !answers.boxes.empty(); });
  }

  fs::path scratch_;
  fs::path home_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(RecordingViewTest, FileMenuItemsAndTheirMarksFollowTheRecording) {
  Start();
  Ready();
  ASSERT_NE(Item(kIdTakePhoto), nullptr);
  EXPECT_EQ(Item(kIdTakePhoto)->GetItemLabel().utf8_string(), "&Take a Photo\tSpace");
  EXPECT_TRUE(Item(kIdTakePhoto)->IsEnabled());
  EXPECT_EQ(Item(kIdToggleRecording)->GetItemLabel().utf8_string(), "Start &Recording\tCtrl+R");
  EXPECT_EQ(view->Outputs().RecordingMark(), "");

  Command(kIdToggleRecording);
  EXPECT_TRUE(view->Outputs().Recording().recording());
  EXPECT_EQ(Item(kIdToggleRecording)->GetItemLabel().utf8_string(), "Stop &Recording\tCtrl+R");
  EXPECT_TRUE(view->Outputs().RecordingMark().StartsWith("REC 0:0"))
      << view->Outputs().RecordingMark();
  Ticks(3);
  // Pressed again at once, as a held key repeats: still the same press.
  Command(kIdToggleRecording);
  EXPECT_TRUE(view->Outputs().Recording().recording());
  KeyUp('R');
  Command(kIdToggleRecording);
  EXPECT_FALSE(view->Outputs().Recording().recording());
  EXPECT_EQ(Item(kIdToggleRecording)->GetItemLabel().utf8_string(), "Start &Recording\tCtrl+R");
  EXPECT_EQ(view->Outputs().RecordingMark(), "");

  const auto clips = FilesIn(home_ / "Videos/Lumiflic");
  ASSERT_EQ(clips.size(), 1u);
  EXPECT_EQ(clips[0].extension(), ".webm");
  EXPECT_GT(fs::file_size(clips[0]), 0u);
  // With its folder, the home folder as "~".
  EXPECT_EQ(view->Outputs().Notice().utf8_string(),
            "Saved ~/Videos/Lumiflic/" + clips[0].filename().string());
  EXPECT_TRUE(answers.boxes.empty());
}

// At 320 x 240, recording, a photo's notice shows whole beside or instead of the
// others, none over another.
TEST_F(RecordingViewTest, TheHeaderRowAt320ShowsEachTextWhole) {
  Start();
  Ready();
  state.effects.mode = EffectMode::kColourSwitch;  // a name and a hint
  Command(kIdToggleRecording);
  ASSERT_TRUE(view->Outputs().Recording().recording());
  KeyDown(WXK_SPACE);
  ASSERT_TRUE(PumpUntil([&] { return !view->Outputs().Notice().empty(); }));
  view->Refresh();
  view->Update();
  const HeaderLayout l = view->LastHeader();
  const int client = view->GetClientSize().x;
  EXPECT_TRUE(l.showNotice) << "the photo's notice shows while recording";
  wxClientDC dc(view);
  dc.SetFont(view->GetFont());
  // The whole folder where it fits, else the last one.
  const wxString shown = dc.GetTextExtent(view->Outputs().Notice()).x <= client - 10
                             ? view->Outputs().Notice()
                             : "Saved Lumiflic/" + view->Outputs().Notice().AfterLast('/');
  const int noticeWidth = dc.GetTextExtent(shown).x;
  EXPECT_LE(l.noticeX + noticeWidth, client);
  if (l.showHint) {
    EXPECT_LT(l.hintX + dc.GetTextExtent(EffectHint(EffectMode::kColourSwitch)).x,
              l.showMark ? l.markX : l.noticeX);
  }
  if (l.showMark) {
    EXPECT_GE(l.markX, 5);
  }
  Command(kIdToggleRecording);
}

TEST_F(RecordingViewTest, SpaceFlashesSavesAndShowsTheName) {
  fs::create_directories(scratch_ / "config");
  std::ofstream(scratch_ / "config/user-dirs.dirs") << "XDG_PICTURES_DIR=\"$HOME/Fotos\"\n";
  Start();
  Ready();
  const wxSize sizeBefore = frame->GetSize();
  KeyDown(WXK_SPACE);
  EXPECT_TRUE(view->Outputs().Flashing());
  KeyDown(WXK_SPACE);  // the key's repeat
  ASSERT_TRUE(PumpUntil([&] { return !view->Outputs().Notice().empty(); }));
  const auto photos = FilesIn(home_ / "Fotos/Lumiflic");
  ASSERT_EQ(photos.size(), 1u) << "one photo for one press";
  EXPECT_EQ(view->Outputs().Notice().utf8_string(),
            "Saved ~/Fotos/Lumiflic/" + photos[0].filename().string());
  EXPECT_TRUE(PumpUntil([&] { return !view->Outputs().Flashing(); }));
  EXPECT_EQ(frame->GetSize(), sizeBefore);

  KeyUp(WXK_SPACE);
  KeyDown(WXK_SPACE);
  ASSERT_TRUE(PumpUntil([&] { return FilesIn(home_ / "Fotos/Lumiflic").size() == 2; }));
  EXPECT_TRUE(answers.boxes.empty());
}

TEST_F(RecordingViewTest, LosingTheCameraEndsTheRecordingWithAMessage) {
  auto source = std::make_unique<FakeSource>(1, std::set<int>{0});
  auto camera = source->cameras[0];
  camera->frame.assign(320 * 240 * 3, 90);
  Start(std::move(source));
  Ready();
  Command(kIdToggleRecording);
  ASSERT_TRUE(view->Outputs().Recording().recording());
  Ticks(2);
  camera->connected = false;
  Tick();
  EXPECT_FALSE(view->Outputs().Recording().recording());
  ASSERT_TRUE(WaitForBox());
  const auto clips = FilesIn(home_ / "Videos/Lumiflic");
  ASSERT_EQ(clips.size(), 1u);
  EXPECT_EQ(answers.boxes[0].text,
            "The camera was lost. The recording has stopped.\n\n"
            "What was recorded until then is saved in '" +
                clips[0].string() + "'.");
  Tick();  // the picture goes on
  EXPECT_EQ(answers.boxes.size(), 1u);
}

TEST_F(RecordingViewTest, AnUnwritableFolderIsToldAndThePictureGoesOn) {
  // Where the Videos folder should be there is a file.
  std::ofstream(home_ / "Videos") << "not a folder";
  Start();
  Ready(false);
  Command(kIdToggleRecording);
  EXPECT_FALSE(view->Outputs().Recording().recording());
  ASSERT_TRUE(WaitForBox());
  EXPECT_EQ(answers.boxes[0].text.rfind("The recording could not be started.\n\nThe folder '" +
                                            (home_ / "Videos/Lumiflic").string() +
                                            "' cannot be written to.",
                                        0),
            0u)
      << answers.boxes[0].text;
  EXPECT_TRUE(view->Session().TickTimer().IsRunning());
  const int paints = view->PaintCount();
  EXPECT_TRUE(PumpUntil([&] { return view->PaintCount() > paints + 2; }));
}

TEST_F(RecordingViewTest, AFolderNameOfAnotherEncodingOrWithControlsIsShownEscaped) {
  const struct {
    std::string name;  // of the Videos folder, as user-dirs.dirs gives it
    std::string shown;
  } cases[] = {
      {"caf\xe9", "caf\\xE9"},      // Latin-1: it used to vanish from the text
      {"x\x1b[2Jy", "x\\x1B[2Jy"},  // ESC: it would drive a terminal
  };
  fs::create_directories(scratch_ / "config");
  for (const auto& c : cases) {
    std::ofstream(scratch_ / "config/user-dirs.dirs")
        << "XDG_VIDEOS_DIR=\"$HOME/" << c.name << "\"\n";
    std::ofstream(home_ / c.name) << "not a folder";
    answers.boxes.clear();
    Start();
    Ready(false);
    Command(kIdToggleRecording);
    ASSERT_TRUE(WaitForBox());
    EXPECT_NE(answers.boxes[0].text.find("The folder '" + home_.string() + "/" + c.shown +
                                         "/Lumiflic' cannot be written to."),
              std::string::npos)
        << answers.boxes[0].text;
    frameRef->Destroy();
    PumpUntil([&] { return !frameRef; });
  }
}

TEST_F(RecordingViewTest, ClosingTheWindowFinishesTheClip) {
  Start();
  Ready();
  Command(kIdToggleRecording);
  Ticks(4);
  frame->Close(true);
  ASSERT_TRUE(PumpUntil([&] { return !frameRef; }));
  const auto clips = FilesIn(home_ / "Videos/Lumiflic");
  ASSERT_EQ(clips.size(), 1u);
  // A finished WebM ends with its index (Cues), written only when the clip is closed.
  std::ifstream in(clips[0], std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(bytes.find("\x1C\x53\xBB\x6B"), std::string::npos) << "no Cues element";
  EXPECT_TRUE(answers.boxes.empty());
}

}  // namespace
// File > Open Photos Folder / Open Videos Folder: the folders the files go to, made
// first, handed to the desktop's file manager; a desktop with none says so.
TEST_F(RecordingViewTest, TheFoldersOpenInTheFileManager) {
  Start();
  Ready();
  Command(kIdOpenPhotos);
  Command(kIdOpenVideos);
  EXPECT_EQ(answers.openedFolders,
            (std::vector<std::string>{(home_ / "Pictures/Lumiflic").string(),
                                      (home_ / "Videos/Lumiflic").string()}));
  EXPECT_TRUE(fs::is_directory(home_ / "Pictures/Lumiflic")) << "made before it is opened";
  EXPECT_TRUE(answers.boxes.empty());
  answers.folderOpens = false;
  Command(kIdOpenPhotos);
  ASSERT_TRUE(WaitForBox());
  EXPECT_NE(answers.boxes[0].text.find((home_ / "Pictures/Lumiflic").string()), std::string::npos)
      << answers.boxes[0].text;
}

// Shift+Space: 3, 2, 1 over the picture, then the photo, the number not in it.
TEST_F(RecordingViewTest, TheCountdownPhotoComesAfterThreeSeconds) {
  Start();
  Ready(/*stopTicks=*/false);
  const auto start = std::chrono::steady_clock::now();
  KeyDown(WXK_SPACE, false, false, /*shift=*/true);
  EXPECT_EQ(view->Outputs().Countdown(), 3);
  std::vector<int> shown;
  ASSERT_TRUE(PumpUntil(
      [&] {
        const int now = view->LastCountdownShown();
        if (now != 0 && (shown.empty() || shown.back() != now)) {
          shown.push_back(now);
        }
        return !FilesIn(home_ / "Pictures/Lumiflic").empty();
      },
      6000));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2900));
  EXPECT_EQ(shown, (std::vector<int>{3, 2, 1}));
  EXPECT_EQ(view->Outputs().Countdown(), 0);
  // A second countdown while one runs is the same one.
  Command(kIdTakePhotoCountdown);
  Command(kIdTakePhotoCountdown);
  EXPECT_EQ(view->Outputs().Countdown(), 3);
}

}  // namespace lumiflic::testing
