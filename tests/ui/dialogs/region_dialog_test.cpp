/*
 * Drives the region dialog with made-up mouse events, button clicks and Escape while it is open
 * modally, then compares its two rectangles: the selection, which drags and presets change, and
 * `registered`, which 登録, 削除 and OK change. Mouse positions are pixels of a still scaled to fit
 * 320x240, while the expected rectangles are in frame pixels, so the drag cases also pin down the
 * mapping between the two. The remaining tests hand the dialog stills with known pixels and check
 * the scaled copy it keeps and the outlines it draws over it.
 */
#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/settings.h>

#include "tests/ui/dialogs/dialog_driver.h"
#include "ui/dialogs/region_dialog.h"

namespace lumiflic {

// Has to live in the namespace of Region: gtest finds PrintTo by argument-dependent lookup, and
// falls back to a dump of raw bytes when it finds none.
void PrintTo(const Region& r, std::ostream* os) {
  *os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

}  // namespace lumiflic

using namespace lumiflic;

namespace {

// A still whose every pixel tells where it came from: B = x, G = y (low bytes),
// R = high bits of both; laid out B,G,R, rows bottom-up.
std::vector<uint8_t> CodedStill(int w, int h) {
  // The size_t cast comes first so that the product is computed in size_t rather than int.
  std::vector<uint8_t> still(size_t(w) * h * 3);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Row y of the picture lies at row h - 1 - y of the buffer, so y = 0 is the last row in
      // memory. For w = 640, h = 480 the pixel (638, 478) is in buffer row 1 and holds B = 126, G
      // = 222, R = 2 | (1 << 4) = 18.
      uint8_t* p = &still[(size_t(h - 1 - y) * w + x) * 3];
      p[0] = uint8_t(x);
      p[1] = uint8_t(y);
      p[2] = uint8_t((x >> 8) | ((y >> 8) << 4));
    }
  }
  return still;
}

// Hands the dialog one mouse event directly, so the handlers have run when this returns and the
// real pointer plays no part. Coordinates are relative to the dialog's client area and may lie
// outside it or be negative, as they are during a captured drag.
void Mouse(RegionDialog& dlg, wxEventType type, int x, int y) {
  wxMouseEvent event(type);
  event.m_x = x;
  event.m_y = y;
  // Motion is reported with the button down even when the test sent no press before it, so the
  // dialog can't pass by looking at the button alone: it has to remember whether a drag began.
  event.m_leftDown = type != wxEVT_LEFT_UP;
  event.SetEventObject(&dlg);
  dlg.ProcessWindowEvent(event);
}

// Press, one move to the midpoint, release. The last point reaches the dialog only with the
// release, so the release position has to count: from (100, 50) to (101, 51) the midpoint rounds
// back to (100, 50), and only the release gives the second corner.
void Drag(RegionDialog& dlg, wxPoint from, wxPoint to) {
  Mouse(dlg, wxEVT_LEFT_DOWN, from.x, from.y);
  Mouse(dlg, wxEVT_MOTION, (from.x + to.x) / 2, (from.y + to.y) / 2);
  Mouse(dlg, wxEVT_LEFT_UP, to.x, to.y);
}

// The rectangle registered at the start. It is neither empty nor equal to a default Region, so a
// test can tell an untouched `registered` from one that was cleared or replaced.
constexpr Region kStart{10, 20, 30, 40};

// One drag: the frame is w x h, `from` and `to` are screen pixels, and `selection` is the expected
// result in frame pixels with left <= right and top <= bottom.
struct DragCase {
  const char* what;
  int w, h;
  wxPoint from, to;
  Region selection;
};

void PrintTo(const DragCase& c, std::ostream* os) {
  *os << c.what;
}

class RegionDrag : public testing::TestWithParam<DragCase> {};

// The selection is read after the modal run has ended, so it must outlive the drag. No still is
// passed: the mapping depends on the frame's size alone.
TEST_P(RegionDrag, MapsAndNormalisesTheSelection) {
  const DragCase& c = GetParam();
  RegionDialog dlg(nullptr, nullptr, uint16_t(c.w), uint16_t(c.h), kStart);
  RunModal(dlg, [&] { Drag(dlg, c.from, c.to); });
  EXPECT_EQ(dlg.Selection(), c.selection) << c.what;
  EXPECT_TRUE(lumiflic::RegionWithinFrame(dlg.Selection(), c.w, c.h)) << c.what;
  EXPECT_EQ(dlg.registered, kStart) << "a drag alone registers nothing";
}

// A screen coordinate becomes floor(screen * frame size / shown size), held between 0 and frame
// size - 1. At 640x480 the factor is 2, so 50 gives 100 and 400 is held at 639. For the widest
// frame 239 * 65535 / 240 = 65261.9 gives 65261, a product beyond 16 bits. For 641 shown as 319
// wide, 318 * 641 / 319 gives 638. A press outside the shown still starts no drag, so the
// selection stays at zeros.
INSTANTIATE_TEST_SUITE_P(
    Cases, RegionDrag,
    testing::Values(
        DragCase{"same pixels at 320x240", 320, 240, {10, 20}, {30, 40}, {10, 20, 30, 40}},
        DragCase{"doubled at 640x480", 640, 480, {100, 50}, {101, 51}, {200, 100, 202, 102}},
        DragCase{"beyond right and bottom", 640, 480, {10, 10}, {400, 300}, {20, 20, 639, 479}},
        DragCase{"first pixel past the still", 640, 480, {10, 10}, {320, 240}, {20, 20, 639, 479}},
        DragCase{"far beyond", 640, 480, {0, 0}, {30000, 30000}, {0, 0, 639, 479}},
        DragCase{"beyond left and top", 640, 480, {300, 200}, {-50, -20}, {0, 0, 600, 400}},
        DragCase{"right to left", 320, 240, {30, 40}, {10, 20}, {10, 20, 30, 40}},
        DragCase{"bottom-left to top-right", 320, 240, {10, 40}, {30, 20}, {10, 20, 30, 40}},
        DragCase{"click without moving", 640, 480, {100, 50}, {100, 50}, {200, 100, 200, 100}},
        DragCase{"last screen pixel", 640, 480, {319, 239}, {319, 239}, {638, 478, 638, 478}},
        DragCase{"press right of the still", 320, 240, {320, 10}, {10, 10}, {0, 0, 0, 0}},
        DragCase{"press below the still", 320, 240, {10, 240}, {10, 10}, {0, 0, 0, 0}},
        // A square frame shows as 240 x 240, the odd one as 319 x 240.
        DragCase{
            "widest frame", 65535, 65535, {239, 239}, {5000, 5000}, {65261, 65261, 65534, 65534}},
        DragCase{"odd size", 641, 481, {318, 239}, {319, 240}, {638, 478, 640, 480}},
        // 16:9 shows as 320 x 180: four frame pixels to a screen pixel both ways.
        DragCase{"16:9 at 1280x720", 1280, 720, {10, 10}, {160, 90}, {40, 40, 640, 360}},
        DragCase{
            "last screen pixel of 16:9", 1280, 720, {319, 179}, {319, 179}, {1276, 716, 1276, 716}},
        DragCase{"press below a 16:9 still", 1280, 720, {10, 180}, {10, 10}, {0, 0, 0, 0}},
        DragCase{"16:9 beyond the bottom", 1920, 1080, {0, 0}, {100, 239}, {0, 0, 600, 1079}}));

// The still fills the 320x240 box in one direction and is rounded down in the other. 641x479 takes
// the full width, and 479 * 320 / 641 = 239.1 gives 239; 641x481 would come out just over 240
// high, so the height is full and the width is 641 * 240 / 481 = 319.8, giving 319. A side never
// shrinks below 1, as 65535x1 shows, and a 0x0 frame takes the whole box.
TEST(RegionDialog, TheStillKeepsItsAspectWithinTheBox) {
  struct {
    uint16_t w, h;
    int sw, sh;
  } const cases[] = {
      {320, 240, 320, 240}, {640, 480, 320, 240}, {1280, 720, 320, 180}, {1920, 1080, 320, 180},
      {641, 479, 320, 239}, {641, 481, 319, 240}, {480, 640, 180, 240},  {65535, 1, 320, 1},
      {1, 65535, 1, 240},   {0, 0, 320, 240},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RegionDialog::StillScreenSize(c.w, c.h), wxSize(c.sw, c.sh)) << c.w << "x" << c.h;
  }
}

// Follows one drag through its states: the press starts it, a move updates the selection while
// capture and timer are held, and the release gives both up and fixes the final corner.
TEST(RegionDialog, DragCapturesTheMouseAndRepaintsOnATimer) {
  RegionDialog dlg(nullptr, nullptr, 320, 240, kStart);
  bool duringCapture = false, duringTimer = false, duringDragging = false;
  Region duringSelection;
  RunModal(dlg, [&] {
    Mouse(dlg, wxEVT_LEFT_DOWN, 10, 10);
    EXPECT_EQ(dlg.Selection(), Region{}) << "the press itself selects nothing";
    Mouse(dlg, wxEVT_MOTION, 50, 60);
    // Sampled between move and release, since the release ends capture, timer and drag; checked
    // after the modal run, next to the values that must hold afterwards.
    duringCapture = dlg.HasCapture();
    duringTimer = dlg.RepaintTimerRunning();
    duringDragging = dlg.Dragging();
    duringSelection = dlg.Selection();
    Mouse(dlg, wxEVT_LEFT_UP, 70, 80);
  });
  EXPECT_TRUE(duringCapture);
  EXPECT_TRUE(duringTimer);
  EXPECT_TRUE(duringDragging);
  EXPECT_EQ(duringSelection, (Region{10, 10, 50, 60}));
  EXPECT_FALSE(dlg.HasCapture());
  EXPECT_FALSE(dlg.RepaintTimerRunning());
  EXPECT_FALSE(dlg.Dragging());
  EXPECT_EQ(dlg.Selection(), (Region{10, 10, 70, 80}));
}

// When the capture is taken away no release will arrive, so the lost event itself must stop the
// timer and the drag. The selection keeps the last corner followed, (50, 60), and the later move
// to (90, 90) changes nothing.
TEST(RegionDialog, LosingTheMouseEndsTheDrag) {
  RegionDialog dlg(nullptr, nullptr, 320, 240, kStart);
  RunModal(dlg, [&] {
    Mouse(dlg, wxEVT_LEFT_DOWN, 10, 10);
    Mouse(dlg, wxEVT_MOTION, 50, 60);
    wxMouseCaptureLostEvent lost(dlg.GetId());
    lost.SetEventObject(&dlg);
    dlg.ProcessWindowEvent(lost);
    Mouse(dlg, wxEVT_MOTION, 90, 90);  // no longer followed
  });
  EXPECT_FALSE(dlg.Dragging());
  EXPECT_FALSE(dlg.RepaintTimerRunning());
  EXPECT_EQ(dlg.Selection(), (Region{10, 10, 50, 60}));
}

// A release can arrive without a press the dialog saw. It must not try to give up a capture it
// doesn't hold, which wx asserts against, nor derive a selection from it.
TEST(RegionDialog, MovingWithoutAPressSelectsNothing) {
  RegionDialog dlg(nullptr, nullptr, 320, 240, kStart);
  RunModal(dlg, [&] {
    Mouse(dlg, wxEVT_MOTION, 50, 60);
    Mouse(dlg, wxEVT_LEFT_UP, 70, 80);
  });
  EXPECT_EQ(dlg.Selection(), Region{});
  EXPECT_FALSE(dlg.HasCapture());
}

// A preset button `id` pressed in a w x h frame, and the selection it should give in frame pixels.
struct PresetCase {
  int w, h;
  int id;
  Region selection;
};

void PrintTo(const PresetCase& c, std::ostream* os) {
  *os << c.w << "x" << c.h << " button " << c.id;
}

class RegionPreset : public testing::TestWithParam<PresetCase> {};

// The run must report the dialog as still open: a preset changes the selection and neither closes
// the dialog nor registers anything.
TEST_P(RegionPreset, SelectsWithinTheFrame) {
  const PresetCase& c = GetParam();
  RegionDialog dlg(nullptr, nullptr, uint16_t(c.w), uint16_t(c.h), kStart);
  const int result = RunModal(dlg, [&] { Click(dlg, c.id); });
  EXPECT_EQ(result, kStillOpen);
  EXPECT_EQ(dlg.Selection(), c.selection) << c.w << "x" << c.h << " button " << c.id;
  EXPECT_TRUE(lumiflic::RegionWithinFrame(dlg.Selection(), c.w, c.h));
  EXPECT_EQ(dlg.registered, kStart) << "presets only select";
}

constexpr int kWhole = RegionDialog::kIdSelectWhole, kUpper = RegionDialog::kIdSelectUpperHalf,
              kLower = RegionDialog::kIdSelectLowerHalf, kLeft = RegionDialog::kIdSelectLeftHalf,
              kRight = RegionDialog::kIdSelectRightHalf;

// The halves share their middle line: with h = 240 it is 240 / 2 - 1 = 119, so the upper half ends
// at 119 and the lower one starts there. An odd 241 gives 119 as well, and the lower half then
// ends at 240. With a size of 1 the formula gives -1, which is raised to 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, RegionPreset,
    testing::Values(PresetCase{320, 240, kWhole, {0, 0, 319, 239}},
                    PresetCase{320, 240, kUpper, {0, 0, 319, 119}},
                    PresetCase{320, 240, kLower, {0, 119, 319, 239}},
                    PresetCase{320, 240, kLeft, {0, 0, 159, 239}},
                    PresetCase{320, 240, kRight, {159, 0, 319, 239}},
                    PresetCase{640, 241, kUpper, {0, 0, 639, 119}},
                    PresetCase{640, 241, kLower, {0, 119, 639, 240}},
                    PresetCase{641, 480, kLeft, {0, 0, 319, 479}},
                    PresetCase{641, 480, kRight, {319, 0, 640, 479}},
                    // One pixel wide or high: the half would start or end at -1.
                    PresetCase{1, 1, kWhole, {0, 0, 0, 0}},
                    PresetCase{320, 1, kUpper, {0, 0, 319, 0}},
                    PresetCase{320, 1, kLower, {0, 0, 319, 0}},
                    PresetCase{1, 240, kLeft, {0, 0, 0, 239}},
                    PresetCase{1, 240, kRight, {0, 0, 0, 239}}));

// What is done in the open dialog before the button `closeWith` is clicked, the expected result of
// the modal run, and the rectangle expected in `registered` afterwards.
struct CloseCase {
  const char* what;
  std::function<void(RegionDialog&)> act;
  int closeWith;
  int result;
  Region registered;
};

void PrintTo(const CloseCase& c, std::ostream* os) {
  *os << c.what;
}

class RegionClose : public testing::TestWithParam<CloseCase> {};

TEST_P(RegionClose, HandsBackTheRegisteredRectangle) {
  const CloseCase& c = GetParam();
  RegionDialog dlg(nullptr, nullptr, 320, 240, kStart);
  const int result = RunModal(dlg, [&] {
    c.act(dlg);
    Click(dlg, c.closeWith);
  });
  EXPECT_EQ(result, c.result) << c.what;
  // `registered` is compared only after OK, so the rectangle in the Cancel row takes no part in
  // the check.
  if (c.result == wxID_OK) {
    EXPECT_EQ(dlg.registered, c.registered) << c.what;
    EXPECT_TRUE(lumiflic::RegionWithinFrame(dlg.registered, 320, 240));
  }
}

// OK by itself keeps the registered rectangle unless a non-empty selection was made since the last
// 登録 or 削除. 登録 takes the selection as it stands, even an empty one: on a fresh dialog that is (0,
// 0, 0, 0), not the rectangle registered at the start.
INSTANTIATE_TEST_SUITE_P(
    Cases, RegionClose,
    testing::Values(CloseCase{"OK alone", [](RegionDialog&) {}, wxID_OK, wxID_OK, kStart},
                    CloseCase{"登録 on a fresh dialog",
                              [](RegionDialog& d) { Click(d, RegionDialog::kIdRegister); },
                              wxID_OK,
                              wxID_OK,
                              {0, 0, 0, 0}},
                    CloseCase{"削除",
                              [](RegionDialog& d) { Click(d, RegionDialog::kIdDelete); },
                              wxID_OK,
                              wxID_OK,
                              {0, 0, 0, 0}},
                    // OK takes what was drawn or picked since the last 登録 or 削除.
                    CloseCase{"preset without 登録",
                              [](RegionDialog& d) { Click(d, RegionDialog::kIdSelectUpperHalf); },
                              wxID_OK,
                              wxID_OK,
                              {0, 0, 319, 119}},
                    CloseCase{"drag without 登録",
                              [](RegionDialog& d) {
                                // Drawn from lower right to upper left, so OK must take the
                                // normalised rectangle, not the raw corners.
                                Drag(d, {60, 70}, {20, 30});
                              },
                              wxID_OK,
                              wxID_OK,
                              {20, 30, 60, 70}},
                    CloseCase{"登録, then another drag",
                              [](RegionDialog& d) {
                                Click(d, RegionDialog::kIdSelectWhole);
                                Click(d, RegionDialog::kIdRegister);
                                // Drawn after 登録, so at OK this drag replaces the whole frame
                                // registered just before.
                                Drag(d, {100, 100}, {200, 150});
                              },
                              wxID_OK,
                              wxID_OK,
                              {100, 100, 200, 150}},
                    CloseCase{"drag, then 削除",
                              [](RegionDialog& d) {
                                Drag(d, {30, 40}, {10, 20});
                                // 削除 must also cancel the pending drag; otherwise OK would take
                                // (10, 20, 30, 40) and undo the deletion.
                                Click(d, RegionDialog::kIdDelete);
                              },
                              wxID_OK,
                              wxID_OK,
                              {0, 0, 0, 0}},
                    CloseCase{"a click outlines nothing and is not taken",
                              [](RegionDialog& d) {
                                // Left equals right and top equals bottom, so there is nothing to
                                // take and OK leaves the starting rectangle registered.
                                Drag(d, {50, 60}, {50, 60});
                              },
                              wxID_OK, wxID_OK, kStart},
                    CloseCase{"preset and 登録",
                              [](RegionDialog& d) {
                                Click(d, RegionDialog::kIdSelectLeftHalf);
                                Click(d, RegionDialog::kIdRegister);
                              },
                              wxID_OK,
                              wxID_OK,
                              {0, 0, 159, 239}},
                    CloseCase{"drag and 登録",
                              [](RegionDialog& d) {
                                Drag(d, {30, 40}, {10, 20});
                                Click(d, RegionDialog::kIdRegister);
                              },
                              wxID_OK,
                              wxID_OK,
                              {10, 20, 30, 40}},
                    CloseCase{"click and 登録: empty",
                              [](RegionDialog& d) {
                                // The same kind of click as above, but the explicit 登録 stores the
                                // empty rectangle at the clicked pixel.
                                Drag(d, {50, 60}, {50, 60});
                                Click(d, RegionDialog::kIdRegister);
                              },
                              wxID_OK,
                              wxID_OK,
                              {50, 60, 50, 60}},
                    CloseCase{"Cancel after 登録",
                              [](RegionDialog& d) {
                                Click(d, RegionDialog::kIdSelectWhole);
                                Click(d, RegionDialog::kIdRegister);
                              },
                              wxID_CANCEL,
                              wxID_CANCEL,
                              {}}));

TEST(RegionDialog, EscapeClosesWithCancel) {
  for (const bool midDrag : {false, true}) {
    RegionDialog dlg(nullptr, nullptr, 320, 240, kStart);
    const int result = RunModal(dlg, [&] {
      // Leaves the button down, so Escape has to end a drag in progress: capture and repaint timer
      // must be gone once the dialog has closed.
      if (midDrag) Mouse(dlg, wxEVT_LEFT_DOWN, 10, 10);
      PressEscape(dlg);
    });
    EXPECT_EQ(result, wxID_CANCEL) << "mid-drag: " << midDrag;
    EXPECT_FALSE(dlg.HasCapture()) << "mid-drag: " << midDrag;
    EXPECT_FALSE(dlg.RepaintTimerRunning()) << "mid-drag: " << midDrag;
  }
}

TEST(RegionDialog, CoordinateTextShowsTheSelection) {
  RegionDialog dlg(nullptr, nullptr, 320, 240, kStart);
  // Through the catalog (the suite runs on a Japanese desktop).
  EXPECT_EQ(dlg.CoordinateText().utf8_string(), "左:   0 上:   0 右:   0 下:   0");
  // 削除 empties `registered` but leaves the selection alone, so the text must show the whole frame.
  // Numbers are padded to three places, which keeps the line from shifting while a drag changes
  // them.
  RunModal(dlg, [&] {
    Click(dlg, RegionDialog::kIdSelectWhole);
    Click(dlg, RegionDialog::kIdDelete);
  });
  // The registered rectangle is now empty; the line still shows the selection.
  EXPECT_EQ(dlg.CoordinateText().utf8_string(), "左:   0 上:   0 右: 319 下: 239");
}

TEST(RegionDialog, StillIsCopiedAndScaledNearestNeighbour) {
  std::vector<uint8_t> still = CodedStill(640, 480);
  RegionDialog dlg(nullptr, still.data(), 640, 480, kStart);
  // Clearing the caller's buffer after construction would turn the sampled pixels black if the
  // dialog merely kept the pointer.
  std::fill(still.begin(), still.end(), uint8_t{0});  // the dialog holds its own copy
  const wxImage& shown = dlg.ScreenStill();
  ASSERT_EQ(shown.GetWidth(), 320);
  ASSERT_EQ(shown.GetHeight(), 240);
  // Screen position and the frame pixel it must show, here twice the coordinates: (319, 239) shows
  // (638, 478). The same mapping serves the mouse, so a drag selects the pixels the user sees
  // under the pointer.
  struct {
    int sx, sy, fx, fy;
  } const points[] = {{0, 0, 0, 0}, {100, 50, 200, 100}, {319, 239, 638, 478}, {319, 0, 638, 0}};
  for (const auto& p : points) {
    EXPECT_EQ(shown.GetBlue(p.sx, p.sy), uint8_t(p.fx)) << p.sx << "," << p.sy;
    EXPECT_EQ(shown.GetGreen(p.sx, p.sy), uint8_t(p.fy)) << p.sx << "," << p.sy;
    EXPECT_EQ(shown.GetRed(p.sx, p.sy), uint8_t((p.fx >> 8) | ((p.fy >> 8) << 4)));
  }
}

TEST(RegionDialog, A16By9StillIsShownAtItsOwnShape) {
  std::vector<uint8_t> still = CodedStill(1280, 720);
  RegionDialog dlg(nullptr, still.data(), 1280, 720, kStart);
  const wxImage& shown = dlg.ScreenStill();
  ASSERT_EQ(shown.GetWidth(), 320);
  ASSERT_EQ(shown.GetHeight(), 180);
  // Four frame pixels to a screen pixel in both directions: (319, 179) shows (1276, 716), coded as
  // B = 252, G = 204, R = 4 | (2 << 4) = 36.
  struct {
    int sx, sy, fx, fy;
  } const points[] = {{0, 0, 0, 0}, {100, 50, 400, 200}, {319, 179, 1276, 716}};
  for (const auto& p : points) {
    EXPECT_EQ(shown.GetBlue(p.sx, p.sy), uint8_t(p.fx)) << p.sx << "," << p.sy;
    EXPECT_EQ(shown.GetGreen(p.sx, p.sy), uint8_t(p.fy)) << p.sx << "," << p.sy;
    EXPECT_EQ(shown.GetRed(p.sx, p.sy), uint8_t((p.fx >> 8) | ((p.fy >> 8) << 4)));
  }
}

TEST(RegionDialog, StillSmallerThanTheScreenIsEnlarged) {
  const std::vector<uint8_t> still = CodedStill(160, 120);
  RegionDialog dlg(nullptr, still.data(), 160, 120, kStart);
  const wxImage& shown = dlg.ScreenStill();
  // Enlarged twofold, the source is found by rounding down: 101 / 2 gives x = 50 and 51 / 2 gives
  // y = 25.
  EXPECT_EQ(shown.GetBlue(101, 51), 50);
  EXPECT_EQ(shown.GetGreen(101, 51), 25);
}

// What the paint handler draws, rendered into a bitmap.
wxImage Render(RegionDialog& dlg) {
  // Larger than the 320x240 box, so that drawing beside and below the still has room too. A new
  // bitmap's content is undefined, hence the clearing before Draw.
  wxBitmap bitmap(480, 400, 24);
  wxMemoryDC dc(bitmap);
  dc.SetBackground(*wxWHITE_BRUSH);
  dc.Clear();
  dlg.Draw(dc);
  // The bitmap has to be released from the DC before it is converted; wx doesn't support using it
  // elsewhere while it is selected.
  dc.SelectObject(wxNullBitmap);
  return bitmap.ConvertToImage();
}

wxColour At(const wxImage& image, int x, int y) {
  return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}

TEST(RegionDialog, OutlinesAreDrawnInsideTheScreenRectangles) {
  // An evenly gray still looks the same however it is scaled, so a pixel of another colour inside
  // it can only come from an outline.
  const std::vector<uint8_t> gray(size_t{640} * 480 * 3, 128);
  const wxColour green(0, 255, 0), red(255, 0, 0), still(128, 128, 128);
  // Registered (0, 0, 639, 479) shows as (0, 0, 319, 239).
  RegionDialog dlg(nullptr, gray.data(), 640, 480, {0, 0, 639, 479});
  // The frame rectangle maps back to screen (50, 60, 100, 110). The outline covers columns 50 to
  // 99 and rows 60 to 109, which is why (99, 109) is green and (100, 110) is still gray.
  RunModal(dlg, [&] { Drag(dlg, {50, 60}, {100, 110}); });  // frame (100, 120, 200, 220)
  const wxImage image = Render(dlg);
  EXPECT_EQ(At(image, 50, 60), green);
  EXPECT_EQ(At(image, 99, 109), green);
  EXPECT_EQ(At(image, 75, 60), green);
  EXPECT_EQ(At(image, 75, 109), green);
  EXPECT_EQ(At(image, 75, 85), still);
  EXPECT_EQ(At(image, 100, 110), still) << "right and bottom lie outside the outline";
  EXPECT_EQ(At(image, 0, 0), red);
  EXPECT_EQ(At(image, 318, 238), red);
  EXPECT_EQ(At(image, 319, 239), still);
  EXPECT_EQ(At(image, 160, 120), still);
}

TEST(RegionDialog, A16By9StillLeavesTheRestOfTheBoxToTheDialogFace) {
  const std::vector<uint8_t> gray(size_t{1280} * 720 * 3, 128);
  const wxColour red(255, 0, 0), still(128, 128, 128);
  const wxColour face = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
  // On a desktop whose dialog face is this very gray, the checks below the still could not tell
  // the two apart.
  ASSERT_NE(face, still);
  // Registered (0, 0, 1279, 719) shows as (0, 0, 319, 179).
  RegionDialog dlg(nullptr, gray.data(), 1280, 720, {0, 0, 1279, 719});
  const wxImage image = Render(dlg);
  EXPECT_EQ(At(image, 0, 0), red);
  EXPECT_EQ(At(image, 318, 178), red);
  EXPECT_EQ(At(image, 160, 90), still);
  EXPECT_EQ(At(image, 319, 179), still);
  // The shown still ends at row 179; rows 180 to 239 belong to the box but not to the picture.
  EXPECT_EQ(At(image, 160, 180), face);
  EXPECT_EQ(At(image, 160, 239), face);
}

TEST(RegionDialog, EmptyRectanglesDrawNoOutline) {
  const std::vector<uint8_t> gray(size_t{320} * 240 * 3, 128);
  const wxColour still(128, 128, 128);
  // The registered rectangle has height 50 but no width: one missing dimension is enough to make
  // it empty. The click below adds a selection empty in both.
  RegionDialog dlg(nullptr, gray.data(), 320, 240, {40, 40, 40, 90});
  RunModal(dlg, [&] { Drag(dlg, {100, 50}, {100, 50}); });
  const wxImage image = Render(dlg);
  for (int x = 0; x < 320; ++x) {
    // ASSERT rather than EXPECT, so a stray outline is reported once and not for each of its
    // pixels.
    for (int y = 0; y < 240; ++y) ASSERT_EQ(At(image, x, y), still) << x << "," << y;
  }
}

}  // namespace
