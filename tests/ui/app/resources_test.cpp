/*
 * Checks the tables and functions the window is built from: menu ids and texts, version, icon,
 * command line, choice of camera and the nearest-pixel stretch. The tests use no fixture and keep
 * nothing between them, but the menu texts are compared in Japanese, so the process must already
 * run in that language. Parsed options are checked field by field and then passed on to
 * MakeDriverSource to see which source results. The stretch is first held against a picture whose
 * pixels carry their own coordinates, and then its AVX2 form against the plain one, byte for byte.
 */
#include <gtest/gtest.h>

#include <set>

#include "capture/demo_driver.h"
#include "pipeline/effect_state.h"
#include "pipeline/simd.h"
#include "res/icons.h"
#include "res/version.h"
#include "ui/app/app_icon.h"
#include "ui/app/app_options.h"
#include "ui/app/camera_app.h"
#include "ui/app/command_ids.h"
#include "ui/app/main_menu.h"
#include "ui/app/picture_paint.h"
#include "ui/dialogs/translations.h"

namespace lumiflic {
namespace {

// A menu text as the suites' Japanese desktop shows it.
std::string Ja(std::string_view text) {
  // The result is taken as UTF-8 whatever the locale's encoding, to compare with the literals in
  // this file.
  return Translate(text).utf8_string();
}

// One set collects the ids of effects, cameras and menu items together, so a clash between two
// groups fails as well as one within a group: insert().second is false for an id already there.
TEST(Resources, EveryMenuCommandHasAnIdOfItsOwn) {
  std::set<int> seen;
  for (int mode = 0; mode < kEffectModeCount; ++mode) {
    EXPECT_TRUE(seen.insert(WxIdForEffect(mode)).second) << "effect " << mode;
    EXPECT_EQ(EffectForWxId(WxIdForEffect(mode)), mode);
  }
  for (int camera = 0; camera < kCameraItemCount; ++camera) {
    EXPECT_TRUE(seen.insert(WxIdForCamera(camera)).second) << "camera " << camera;
  }
  for (const auto& popup : MainMenu()) {
    for (const auto& item : popup.items) {
      if (item.kind == MenuItem::Kind::kCommand || item.kind == MenuItem::Kind::kCheck) {
        EXPECT_TRUE(seen.insert(item.id).second) << item.text;
      }
    }
  }
  // An id from outside the range has to give -1 and not some index, or a click on one command
  // would be carried out as the choice of an effect or a camera.
  EXPECT_EQ(EffectForWxId(kIdTakePhoto), -1);
  EXPECT_EQ(CameraForWxId(kIdLastEffect), -1);
}

TEST(Resources, TheMenuHasTheFourPopupsInOrder) {
  const auto menu = MainMenu();
  ASSERT_EQ(menu.size(), 4u);
  EXPECT_EQ(Ja(menu[0].text), "ファイル(&F)");
  EXPECT_EQ(Ja(menu[1].text), "表示(&V)");
  EXPECT_EQ(Ja(menu[2].text), "設定(&C)");
  EXPECT_EQ(Ja(menu[3].text), "ヘルプ(&H)");
  // Fatal on purpose: the checks below index up to items[8], and a shorter popup must end the test
  // here instead of being read past its end.
  ASSERT_EQ(menu[1].items.size(), 9u);
  EXPECT_EQ(menu[1].items[0].kind, MenuItem::Kind::kEffects);
  EXPECT_EQ(menu[1].items[1].kind, MenuItem::Kind::kSeparator);
  EXPECT_EQ(menu[1].items[2].id, kIdMirror);
  EXPECT_EQ(menu[1].items[3].id, kIdMirrorOutputs);
  EXPECT_EQ(menu[1].items[4].id, kIdFullScreen);
  // View > Background, its three choices as radio items.
  const MenuItem& background = menu[1].items[5];
  EXPECT_EQ(background.kind, MenuItem::Kind::kSubmenu);
  EXPECT_EQ(Ja(background.text), "背景(&B)");
  ASSERT_EQ(background.items.size(), 3u);
  const char* choices[] = {"そのまま(&A)", "ぼかす(&B)", "画像に置き換える(&R)..."};
  const int ids[] = {kIdBackgroundAsIs, kIdBackgroundBlur, kIdBackgroundReplace};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(background.items[i].kind, MenuItem::Kind::kRadio);
    EXPECT_EQ(background.items[i].id, ids[i]);
    EXPECT_EQ(Ja(background.items[i].text), choices[i]);
  }
  EXPECT_EQ(menu[1].items[7].id, kIdVirtualCamera);
  EXPECT_EQ(menu[1].items[8].id, kIdSeparateWindow) << "last, where Up from the top reaches it";
  EXPECT_EQ(Ja(menu[2].items[0].text), "画像更新間隔(&E)...");
  EXPECT_EQ(menu[2].items[2].id, kIdReregisterBase);
  EXPECT_EQ(menu[2].items[3].id, kIdCameraFormat);
}

TEST(Resources, Version) {
  // The number is written out here and again in the line below, so a new version means changing
  // both.
  EXPECT_STREQ(version::kProductVersion, "1.1.0.1");
  EXPECT_EQ(AppVersionLine(), "Lumiflic 1.1.0.1\n");
}

TEST(Resources, TheIconHasTheThreeSizesAndMore) {
  std::set<int> sizes;
  for (const auto& i : res::AppIconImages()) sizes.insert(i.size);
  EXPECT_TRUE(sizes.count(16) && sizes.count(32) && sizes.count(48));
  const wxIconBundle bundle = AppIconBundle();
  // wxIconBundle keeps one icon for each size, so its count is compared with the distinct sizes
  // and not with the number of images.
  EXPECT_EQ(bundle.GetIconCount(), sizes.size());
  EXPECT_EQ(bundle.GetIcon(wxSize(48, 48)).GetWidth(), 48);
}

// One command line and what parsing must leave behind. The camera and devices are compared for
// refused lines too, while error says only whether there is a message, not which.
struct OptionsCase {
  std::vector<std::string> args;
  AppOptions::Camera camera;
  std::vector<std::string> devices;
  bool error;
};

// Values are accepted both as a separate word and after "=", and repeated devices keep their
// order. The demo camera with a device is refused whichever of the two comes first, so the pair
// has to be judged after the whole line is read. An unknown camera name leaves the default, kV4l2,
// in place.
TEST(AppOptionsTest, ReadsTheCommandLine) {
  const OptionsCase cases[] = {
      {{}, AppOptions::Camera::kV4l2, {}, false},
      {{"--camera", "demo"}, AppOptions::Camera::kDemo, {}, false},
      {{"--camera=demo"}, AppOptions::Camera::kDemo, {}, false},
      {{"--device", "/dev/video2", "--device=/dev/video0"},
       AppOptions::Camera::kV4l2,
       {"/dev/video2", "/dev/video0"},
       false},
      {{"--camera", "webcam"}, AppOptions::Camera::kV4l2, {}, true},
      {{"--device"}, AppOptions::Camera::kV4l2, {}, true},
      {{"--frobnicate"}, AppOptions::Camera::kV4l2, {}, true},
      // The demo camera has no device: a named one would be ignored, so the pair is refused.
      {{"--camera", "demo", "--device", "/dev/video0"},
       AppOptions::Camera::kDemo,
       {"/dev/video0"},
       true},
      {{"--device=/dev/video0", "--camera=demo"}, AppOptions::Camera::kDemo, {"/dev/video0"}, true},
      {{"--device", "/dev/video0", "--camera", "v4l2"},
       AppOptions::Camera::kV4l2,
       {"/dev/video0"},
       false},
  };
  for (const auto& c : cases) {
    const AppOptions o = ParseAppOptions(c.args);
    EXPECT_EQ(o.camera, c.camera) << ::testing::PrintToString(c.args);
    EXPECT_EQ(o.devices, c.devices) << ::testing::PrintToString(c.args);
    EXPECT_EQ(!o.error.empty(), c.error) << ::testing::PrintToString(c.args);
  }
  EXPECT_TRUE(ParseAppOptions({"--help"}).help);
  EXPECT_TRUE(ParseAppOptions({"--list-cameras"}).listCameras);
  EXPECT_NE(AppUsage().find("--list-cameras"), std::string::npos);
  EXPECT_EQ(ParseAppOptions({"--dump-output", "/tmp/x"}).dumpOutput, "/tmp/x");
  EXPECT_NE(AppUsage().find("--device"), std::string::npos);
  EXPECT_EQ(AppUsage().find("--dump-output"), std::string::npos) << "a test hook, not for users";
}

// The limits are tried from both sides: 66 and 65535 pass, 65 and 65536 do not, the upper one
// being the largest uint16_t. The number of 23 digits must be refused and not wrap round into the
// range. A sign, a fraction or a capital letter is refused as well, and an empty value after "="
// gets another message than a missing one.
TEST(AppOptionsTest, TheIntervalIsMillisecondsInTheDialogsRangeOrCamera) {
  struct Case {
    std::vector<std::string> args;
    std::optional<uint16_t> intervalMs;
    bool everyCameraFrame;
    std::string error;  // empty: accepted
  } cases[] = {
      {{}, std::nullopt, false, ""},
      {{"--interval", "66"}, 66, false, ""},
      {{"--interval=65535"}, 65535, false, ""},
      {{"--interval", "camera"}, std::nullopt, true, ""},
      // The last one given wins.
      {{"--interval=camera", "--interval=100"}, 100, false, ""},
      {{"--interval"}, std::nullopt, false, "--interval needs a value"},
      {{"--interval", "65"},
       std::nullopt,
       false,
       "--interval takes milliseconds from 66 to 65535, or 'camera' (got '65')"},
      {{"--interval", "65536"},
       std::nullopt,
       false,
       "--interval takes milliseconds from 66 to 65535, or 'camera' (got '65536')"},
      {{"--interval", "99999999999999999999999"},
       std::nullopt,
       false,
       "--interval takes milliseconds from 66 to 65535, or 'camera' (got "
       "'99999999999999999999999')"},
      {{"--interval", "100.5"},
       std::nullopt,
       false,
       "--interval takes milliseconds from 66 to 65535, or 'camera' (got '100.5')"},
      {{"--interval", "+100"},
       std::nullopt,
       false,
       "--interval takes milliseconds from 66 to 65535, or 'camera' (got '+100')"},
      {{"--interval="},
       std::nullopt,
       false,
       "--interval takes milliseconds from 66 to 65535, or 'camera' (got '')"},
      {{"--interval", "Camera"},
       std::nullopt,
       false,
       "--interval takes milliseconds from 66 to 65535, or 'camera' (got 'Camera')"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const AppOptions o = ParseAppOptions(c.args);
    EXPECT_EQ(o.error, c.error);
    // The rows with an error say nothing about the interval fields, so those are compared for
    // accepted lines only.
    if (!c.error.empty()) continue;
    EXPECT_EQ(o.intervalMs, c.intervalMs);
    EXPECT_EQ(o.everyCameraFrame, c.everyCameraFrame);
  }
  EXPECT_NE(AppUsage().find("--interval MS|camera"), std::string::npos);
}

TEST(MakeDriverSourceTest, TheOptionsPickTheCamera) {
  auto demo = MakeDriverSource(ParseAppOptions({"--camera", "demo"}));
  EXPECT_NE(dynamic_cast<DemoDriverSource*>(demo.get()), nullptr);

  // Named devices are probed in the order given; one that is not there answers no.
  auto named = MakeDriverSource(ParseAppOptions({"--device", "/nonexistent/video7"}));
  ASSERT_NE(named, nullptr);
  EXPECT_EQ(dynamic_cast<DemoDriverSource*>(named.get()), nullptr);
  auto first = named->DriverAt(0);
  // Either answer will do for a device that does not exist: no driver at all, or one that fails to
  // connect.
  EXPECT_TRUE(first == nullptr || !first->Connect());
  // One device was named, so the list must end after it, with no other camera added.
  EXPECT_EQ(named->DriverAt(1), nullptr);
}

// A picture whose every pixel names its own column and row.
std::vector<uint8_t> LabelledPicture(uint32_t w, uint32_t h) {
  std::vector<uint8_t> p(size_t{w} * h * 3);
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      // Stored bottom-up while y counts from the top: in a picture of 5 x 4 the pixel (0, 0)
      // starts at byte (3 * 5 + 0) * 3 = 45.
      uint8_t* px = p.data() + (size_t{h - 1 - y} * w + x) * 3;
      // A label is one byte, so it stays unique only up to 256 columns and rows; the largest
      // picture made here is 200 x 150.
      px[0] = static_cast<uint8_t>(x);  // B
      px[1] = static_cast<uint8_t>(y);  // G
      px[2] = 7;                        // R
    }
  }
  return p;
}

TEST(StretchNearestTest, SameSizeIsACopyTurnedTopDownIntoFourBytePixels) {
  const auto src = LabelledPicture(5, 4);
  // Filled with 0xEE so that the zero expected in each fourth byte can only come from the stretch
  // itself.
  std::vector<uint8_t> dst(5 * 4 * 4, 0xEE);
  std::vector<uint32_t> cols(5);
  StretchNearest(src.data(), 5, 4, dst.data(), 5, 4, cols.data());
  for (uint32_t y = 0; y < 4; ++y) {
    for (uint32_t x = 0; x < 5; ++x) {
      const uint8_t* d = dst.data() + (y * 5 + x) * 4;
      EXPECT_EQ(d[0], x);
      EXPECT_EQ(d[1], y);
      EXPECT_EQ(d[2], 7);
      EXPECT_EQ(d[3], 0);
    }
  }
}

TEST(StretchNearestTest, EachScreenPixelTakesTheSourcePixelItFallsOn) {
  const auto src = LabelledPicture(200, 150);
  for (auto [dw, dh] : {std::pair{2u, 1u}, {322u, 241u}, {97u, 61u}, {400u, 300u}}) {
    std::vector<uint8_t> dst(size_t{dw} * dh * 4);
    std::vector<uint32_t> cols(dw);
    StretchNearest(src.data(), 200, 150, dst.data(), dw, dh, cols.data());
    for (uint32_t y = 0; y < dh; ++y) {
      for (uint32_t x = 0; x < dw; ++x) {
        const uint8_t* d = dst.data() + (size_t{y} * dw + x) * 4;
        // The division truncates: at a width of 97 the last column, 96, shows source column 96 *
        // 200 / 97 = 197, and at a width of 2 the columns are 0 and 100.
        ASSERT_EQ(d[0], x * 200 / dw) << dw << "x" << dh << " at " << x << "," << y;
        ASSERT_EQ(d[1], y * 150 / dh) << dw << "x" << dh << " at " << x << "," << y;
      }
    }
  }
}

// The AVX2 form against the plain one: the same size (the shuffle), stretched
// and shrunk (the gather), rows padded, and widths where the row's last pixels go
// the plain way; every source byte different, and the destination's padding kept.
TEST(StretchNearestTest, TheAvx2FormEqualsThePlainForm) {
  // Without this check the AVX2 instructions would end the whole test process on a processor that
  // lacks them.
  if (!CpuHasAvx2()) GTEST_SKIP() << "no AVX2 on this processor";
  struct Case {
    uint32_t sw, sh, dw, dh;
    size_t pad;
  };
  const Case cases[] = {{1280, 720, 1280, 720, 0}, {640, 480, 642, 481, 8}, {33, 7, 33, 7, 4},
                        {17, 5, 40, 9, 0},         {1920, 8, 1278, 5, 0},   {9, 3, 8, 3, 12},
                        {1, 1, 3, 2, 0},           {250, 4, 250, 4, 0}};
  for (const Case& c : cases) {
    std::vector<uint8_t> src(size_t{c.sw} * c.sh * 3);
    // i * 7 alone repeats every 256 bytes, and a pixel fetched from the wrong place could then go
    // unnoticed. The second term shifts the pattern: byte 0 is 0, byte 256 is 1.
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i * 7 + i / 251);
    const size_t stride = size_t{c.dw} * 4 + c.pad;
    // Both buffers start out the same, padding included, and are compared whole, so a form that
    // writes past the end of a row into the padding fails too.
    std::vector<uint8_t> plain(stride * c.dh, 0xEE), fast(plain);
    std::vector<uint32_t> cols(c.dw);
    StretchNearestPlain(src.data(), c.sw, c.sh, plain.data(), stride, c.dw, c.dh, cols.data());
    StretchNearestAvx2(src.data(), c.sw, c.sh, fast.data(), stride, c.dw, c.dh, cols.data());
    EXPECT_EQ(fast, plain) << c.sw << "x" << c.sh << " to " << c.dw << "x" << c.dh;
  }
}

}  // namespace
}  // namespace lumiflic
