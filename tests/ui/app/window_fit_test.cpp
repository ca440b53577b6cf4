#include <gtest/gtest.h>

#include "ui/app/window_fit.h"

namespace lumiflic {
namespace {

// The main frame as sized after a rebuild: client (pw + 2) x (pw * h / w + 27), here with
// a 30-pixel menu bar and no window manager; the separate window (pw + 6) x (h + 32).
PictureWindowShape Main(int32_t w, int32_t h) {
  return {w, h, 2, 27 + 30};
}
PictureWindowShape Separate(int32_t w, int32_t h) {
  return {w, h, 6, 32};
}

bool Inside(const ScreenRect& r, const ScreenRect& area) {
  return r.x >= area.x && r.y >= area.y && r.Right() <= area.Right() && r.Bottom() <= area.Bottom();
}
bool Overlap(const ScreenRect& a, const ScreenRect& b) {
  return a.x < b.Right() && b.x < a.Right() && a.y < b.Bottom() && b.y < a.Bottom();
}

struct FitCase {
  PictureWindowShape shape;
  int32_t roomWidth, roomHeight;
  int32_t pictureWidth;
};

TEST(FittingPictureWidth, LargestThatFitsAtTheCamerasAspect) {
  const FitCase cases[] = {
      {Main(320, 240), 1280, 1024, 320},   // its own size: never larger
      {Main(640, 480), 642, 537, 640},     // exactly its own size
      {Main(640, 480), 641, 537, 639},     // one pixel short in width
      {Main(640, 480), 642, 536, 639},     // one row short: 639 * 3 / 4 = 479
      {Main(1280, 720), 1366, 768, 1265},  // 1265 * 9 / 16 = 711 = 768 - 57
      {Main(1280, 720), 1280, 1024, 1278}, {Main(1920, 1080), 1366, 768, 1265},
      {Main(641, 479), 500, 400, 460},  // 460 * 479 / 641 = 343 = 400 - 57
      {Main(640, 480), 2, 1000, 0},     // not one column
      {Main(640, 480), 1000, 56, 0},    // not even the menu bar
      {Main(640, 480), 1000, 57, 1},    // one column shows no row yet
      {{0, 480, 2, 57}, 1000, 1000, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FittingPictureWidth(c.shape, c.roomWidth, c.roomHeight), c.pictureWidth)
        << c.shape.cameraWidth << "x" << c.shape.cameraHeight << " in " << c.roomWidth << "x"
        << c.roomHeight;
  }
}

// The closed form against the plain search it stands for.
TEST(FittingPictureWidth, AgreesWithTryingEveryWidth) {
  for (const auto& [w, h] : {std::pair{320, 240}, {1280, 720}, {641, 479}, {17, 1000}}) {
    const PictureWindowShape shape = Main(w, h);
    for (int32_t roomW = 0; roomW < w + 10; roomW += 7) {
      for (int32_t roomH = 0; roomH < h + 70; roomH += 5) {
        int32_t plain = 0;
        for (int32_t pw = 1; pw <= w; ++pw) {
          if (shape.OuterWidth(pw) <= roomW && shape.OuterHeight(pw) <= roomH) plain = pw;
        }
        ASSERT_EQ(FittingPictureWidth(shape, roomW, roomH), plain)
            << w << "x" << h << " in " << roomW << "x" << roomH;
      }
    }
  }
}

struct Camera {
  int32_t width, height;
};
struct Point {
  int32_t x, y;
};
struct PlanCase {
  const char* name;
  Camera camera;
  Point mainAt;
  ScreenRect area;
  WindowPlan want;
};

TEST(PlanSeparateWindow, BesideTheMainWindowWhereTheScreenHasRoom) {
  using enum WindowPlan::Place;
  const ScreenRect sxga{0, 0, 1280, 1024};
  const ScreenRect laptop{0, 0, 1366, 768};
  const PlanCase cases[] = {
      // Main frame 322 x 297 at (0, 0): its own size to the right, top edges level.
      {"320x240 right", {320, 240}, {0, 0}, sxga, {kRight, 320, {322, 0, 326, 272}}},
      // No room to the right: below at its own size, slid left to stay on the screen.
      {"320x240 below", {320, 240}, {1000, 0}, sxga, {kBelow, 320, {954, 297, 326, 272}}},
      // Neither at its own size: the larger of the two, shrunk (632 right, 607 below).
      {"640x480 right", {640, 480}, {0, 0}, sxga, {kRight, 640, {642, 0, 638, 506}}},
      // Main frame 642 x 537 at 312: 320 to its right, 607 below.
      {"640x480 below", {640, 480}, {312, 0}, sxga, {kBelow, 640, {312, 537, 613, 487}}},
      // Near the bottom: the window slides up to stay on the screen.
      {"320x240 slides up", {320, 240}, {0, 900}, sxga, {kRight, 320, {322, 752, 326, 272}}},
      // 720p on a laptop: no room beside the main window; both shrink side by side.
      {"1280x720 pair", {1280, 720}, {0, 0}, laptop, {kRight, 679, {681, 0, 685, 413}}},
      // 146 side by side, 74 one above the other: the default place, at a size the
      // screen holds, and the main window as it was.
      {"tiny screen", {640, 480}, {0, 0}, {0, 0, 300, 200}, {kDefault, 191, {0, 0, 231, 200}}},
  };
  for (const auto& c : cases) {
    const auto main = Main(c.camera.width, c.camera.height);
    const auto separate = Separate(c.camera.width, c.camera.height);
    const int32_t ownPw = FittingPictureWidth(main, c.area.width, c.area.height);
    const WindowPlan plan =
        PlanSeparateWindow(main, separate, c.mainAt.x, c.mainAt.y, ownPw, c.area);
    EXPECT_EQ(plan.place, c.want.place) << c.name;
    EXPECT_EQ(plan.mainPictureWidth, c.want.mainPictureWidth) << c.name;
    EXPECT_EQ(plan.separate, c.want.separate) << c.name;
  }
}

// Wherever the main window stands on the screen, a separate window placed beside it lies on
// the screen and clear of the main one.
TEST(PlanSeparateWindow, NeverOverTheMainWindowNorOffTheScreen) {
  const ScreenRect area{0, 24, 1366, 744};  // a top panel
  for (const auto& [w, h] : {std::pair{320, 240}, {640, 480}, {1280, 720}, {641, 479}}) {
    const auto main = Main(w, h);
    const auto separate = Separate(w, h);
    const int32_t ownPw = FittingPictureWidth(main, area.width, area.height);
    for (int32_t x = 0; x + main.OuterWidth(ownPw) <= area.Right(); x += 37) {
      for (int32_t y = area.y; y + main.OuterHeight(ownPw) <= area.Bottom(); y += 29) {
        const WindowPlan plan = PlanSeparateWindow(main, separate, x, y, ownPw, area);
        const ScreenRect mainRect{x, y, main.OuterWidth(plan.mainPictureWidth),
                                  main.OuterHeight(plan.mainPictureWidth)};
        ASSERT_LE(plan.mainPictureWidth, ownPw);
        if (plan.place == WindowPlan::Place::kDefault) continue;
        ASSERT_TRUE(Inside(plan.separate, area)) << w << "x" << h << " main at " << x << "," << y;
        ASSERT_TRUE(Inside(mainRect, area)) << w << "x" << h << " main at " << x << "," << y;
        ASSERT_FALSE(Overlap(plan.separate, mainRect)) << w << "x" << h << " at " << x << "," << y;
        ASSERT_GE(plan.separate.width - separate.extraWidth, std::min(kMinBesidePictureWidth, w));
      }
    }
  }
}

}  // namespace
}  // namespace lumiflic
