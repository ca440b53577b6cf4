// View > Background and --background in the window: the choices, a picture the
// user picks, and pictures that cannot be used (a box, nothing changed).
#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app_fixture.h"
#include "ui/app/app_options.h"

namespace lumiflic::testing {
namespace {

// Drives the background menu commands and the command-line option against the real frame on the
// demo camera, then checks the chosen stage, its radio mark, the painted pixels and the message
// boxes. Tests write picture files into a temporary directory that lasts as long as one test, hand
// a path to the scripted prompter or the option parser, and read results from the shared program
// state. The prompter's answer has to be set before the menu command, since the chooser is asked
// while the command runs.
class BackgroundViewTest : public AppFixture {
 protected:
  void SetUp() override {
    // mkdtemp writes the unique suffix over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char name[] = "/tmp/lumiflic-bg-view-XXXXXX";
    dir_ = mkdtemp(name);
  }
  void TearDown() override {
    // The frame is destroyed and its pending events run before the directory goes.
    AppFixture::TearDown();
    std::filesystem::remove_all(dir_);
  }
  std::string Path(const std::string& file) const { return (dir_ / file).string(); }

  // A w x h picture file of one colour (B,G,R).
  std::string Png(const std::string& file, uint32_t w, uint32_t h, const uint8_t bgr[3]) {
    std::vector<uint8_t> pixels(size_t(w) * h * 3);
    // Rows carry no padding, so the index modulo 3 always lands on the right channel, also across
    // row ends.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = bgr[i % 3];
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = w;
    image.height = h;
    image.format = PNG_FORMAT_BGR;
    // A row stride of 0 tells libpng the rows are tightly packed; it returns 0 on failure.
    EXPECT_NE(png_image_write_to_file(&image, Path(file).c_str(), 0, pixels.data(), 0, nullptr), 0);
    return Path(file);
  }
  std::string Text(const std::string& file, const std::string& text) {
    std::FILE* f = std::fopen(Path(file).c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    return Path(file);
  }

  // Ticks past the base's registration, and a few more for the mask to settle.
  void RunTicks(int n = 6) {
    // With the timer stopped, exactly n ticks run, however slow the machine is.
    StopTicks();
    for (int i = 0; i < n; ++i) Tick();
  }

  // The share of output's pixels that are exactly this colour.
  double Share(const uint8_t bgr[3]) const {
    const FrameStore& s = state.store;
    size_t same = 0;
    for (size_t i = 0; i < s.PictureBytes(); i += 3) {
      // Each comparison adds 0 or 1, so a pixel counts only when all three channels match: 3
      // matches in 4 pixels give 0.75.
      same += s.output[i] == bgr[0] && s.output[i + 1] == bgr[1] && s.output[i + 2] == bgr[2];
    }
    return double(same) / double(s.PictureBytes() / 3);
  }

  BackgroundChoice Choice() const { return state.background.choice(); }

 private:
  std::filesystem::path dir_;
};

TEST_F(BackgroundViewTest, MenuChoicesSetTheStageAndItsRadioMark) {
  Start();
  StopTicks();
  EXPECT_TRUE(CheckedId(kIdBackgroundAsIs)) << "as is by default";
  EXPECT_FALSE(view->Background().On());
  ASSERT_TRUE(MenuId(kIdBackgroundBlur));
  EXPECT_EQ(Choice(), BackgroundChoice::kBlur);
  EXPECT_TRUE(CheckedId(kIdBackgroundBlur));
  EXPECT_FALSE(CheckedId(kIdBackgroundAsIs));
  // While it is on, the hint row tells how a wrong outline is mended.
  EXPECT_TRUE(view->Background().On());
  EXPECT_EQ(view->Background().Hint().utf8_string(), "輪郭がずれたら 設定 → ベース画像の再登録");
  ASSERT_TRUE(MenuId(kIdBackgroundAsIs));
  EXPECT_EQ(Choice(), BackgroundChoice::kAsIs);
  EXPECT_TRUE(CheckedId(kIdBackgroundAsIs));
  EXPECT_EQ(answers.pictureDialogs, 0);
}

TEST_F(BackgroundViewTest, APickedPictureGoesBehindThePersonInThePaintedPicture) {
  Start();
  const uint8_t teal[3] = {170, 150, 10};
  answers.picture = Png("teal.png", 64, 48, teal);
  // These ticks run with the stage still off, so the base is registered from the plain camera
  // picture before the replacement starts.
  RunTicks(3);
  ASSERT_TRUE(MenuId(kIdBackgroundReplace));
  EXPECT_EQ(answers.pictureDialogs, 1);
  EXPECT_EQ(Choice(), BackgroundChoice::kReplace);
  EXPECT_TRUE(CheckedId(kIdBackgroundReplace));
  RunTicks(3);
  // The demo camera's still scene is all background but for its ball.
  EXPECT_GT(Share(teal), 0.8);
  // Other boxes may have been recorded too, so only the sentence that reports a refused picture is
  // ruled out.
  for (const BoxCall& box : answers.boxes) {
    EXPECT_EQ(box.text.find("背景はこれまでのままです。"), std::string::npos) << box.text;
  }
}

TEST_F(BackgroundViewTest, LeavingTheChooserWithoutAPictureShowsTheBuiltInBackdrop) {
  Start();
  answers.picture.clear();
  ASSERT_TRUE(MenuId(kIdBackgroundReplace));
  EXPECT_EQ(answers.pictureDialogs, 1);
  EXPECT_EQ(Choice(), BackgroundChoice::kReplace);
  EXPECT_TRUE(state.background.replacement().empty());
}

TEST_F(BackgroundViewTest, APictureThatCannotBeUsedIsToldAndNothingChanges) {
  Start();
  StopTicks();
  const uint8_t grey[3] = {128, 128, 128};
  struct Case {
    std::string file;
    const char* says;
  };
  // Building the array also writes the files: one absent, one plain text under a picture's name,
  // one with a JPEG's opening bytes and then junk, and one well-formed but 20000 pixels wide.
  const Case cases[] = {
      {Path("missing.png"), "を読み込めません"},
      {Text("notes.png", "milk, bread\n"), "は JPEG や PNG の画像ではありません。"},
      {Text("broken.jpg", std::string("\xFF\xD8\xFF\xE0", 4) + "nothing"), "は壊れています"},
      {Png("wide.png", 20000, 1, grey), "は 20000 x 1 ピクセルです。"},
  };
  // Starting from blur rather than the default shows that a refusal keeps the earlier choice
  // instead of falling back to as-is.
  ASSERT_TRUE(MenuId(kIdBackgroundBlur));
  for (const Case& c : cases) {
    answers.boxes.clear();
    answers.picture = c.file;
    ASSERT_TRUE(MenuId(kIdBackgroundReplace));
    ASSERT_EQ(answers.boxes.size(), 1u) << c.file;
    const std::string& text = answers.boxes[0].text;
    EXPECT_NE(text.find("「" + c.file + "」" + c.says), std::string::npos) << text;
    EXPECT_NE(text.find("背景はこれまでのままです。"), std::string::npos) << text;
    EXPECT_TRUE(answers.boxes[0].style & wxICON_WARNING);
    EXPECT_EQ(Choice(), BackgroundChoice::kBlur) << c.file;
    EXPECT_TRUE(CheckedId(kIdBackgroundBlur)) << c.file;
  }
}

TEST_F(BackgroundViewTest, TheCommandLineChoosesTheStageOnceTheCameraRuns) {
  const uint8_t red[3] = {0, 0, 230};
  struct Case {
    std::string option;
    BackgroundChoice choice;
    int boxes;
  };
  const Case cases[] = {
      {"blur", BackgroundChoice::kBlur, 0},
      {"replace", BackgroundChoice::kReplace, 0},
      {"replace=" + Png("red.png", 16, 16, red), BackgroundChoice::kReplace, 0},
      // A picture that cannot be used: told, and the stage stays off.
      {"replace=" + Path("missing.jpg"), BackgroundChoice::kAsIs, 1},
  };
  for (const Case& c : cases) {
    const AppOptions o = ParseAppOptions({"--camera=demo", "--background", c.option});
    ASSERT_TRUE(o.error.empty()) << o.error;
    state.backgroundOption = o.background;
    // The state outlives each frame. Without this reset the third case would leave kReplace
    // behind, and the fourth, which expects kAsIs, would fail.
    state.background.Choose(BackgroundChoice::kAsIs);
    // Boxes pile up over the cases, so only those added from here on are counted for this one.
    const size_t before = answers.boxes.size();
    Start();
    EXPECT_EQ(Choice(), c.choice) << c.option;
    int told = 0;
    for (size_t i = before; i < answers.boxes.size(); ++i) {
      told += answers.boxes[i].text.find("背景はこれまでのままです。") != std::string::npos;
    }
    EXPECT_EQ(told, c.boxes) << c.option;
    // The base version is named on purpose: this class's own override would delete the directory,
    // and red.png is still needed by the third case.
    AppFixture::TearDown();
    frameRef = nullptr;
  }
}

TEST(BackgroundOptions, ReadTheChoiceAndRefuseOthers) {
  EXPECT_FALSE(ParseAppOptions({}).background);
  EXPECT_EQ(ParseAppOptions({"--background", "blur"}).background, "blur");
  // Only the first equals sign ends the option's name; the second one and the space stay in the
  // value.
  EXPECT_EQ(ParseAppOptions({"--background=replace=/a b.png"}).background, "replace=/a b.png");
  // A bare "replace" is accepted, but an equals sign with no file after it is an error, as is a
  // file given to a choice that takes none.
  for (const char* bad : {"blurry", "blur=x.png", "replace=", "as-is=x"}) {
    EXPECT_FALSE(ParseAppOptions({"--background", bad}).error.empty()) << bad;
  }
  EXPECT_FALSE(ParseAppOptions({"--background"}).error.empty());
  EXPECT_NE(AppUsage().find("--background blur|replace[=FILE]"), std::string::npos);
}

}  // namespace
}  // namespace lumiflic::testing
