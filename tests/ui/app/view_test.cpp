/*
 * Runs the main window from start-up to close and checks what a user would meet: boxes, window
 * sizes, menu marks, keys and painted pictures. A test scripts the dialogs through answers, and
 * sometimes sets limits in state, before Start, which uses the demo camera unless it is handed
 * another DriverSource. Many tests then stop the timer and send ticks, keys or menu commands by
 * hand, so that counts of paints and frames are exact. Results are read from state, view and
 * frame; window closings take effect only once Pump or PumpUntil has run the event loop. Two plain
 * tests check the picture geometry and the key mapping without a window.
 */
#include <gtest/gtest.h>

#include <cstring>

#include <wx/display.h>
#include <wx/menu.h>

#include "../../capture/connection_fakes.h"
#include "app_fixture.h"
#include "capture/camera_connection.h"
#include "effects/effects.h"
#include "ui/app/camera_messages.h"

namespace lumiflic::testing {
namespace {

// The boxes as a Japanese desktop (the suites' LANGUAGE=ja) shows them.
const std::string kBaseShotMessage =
    "ベース画像を撮影します。\nカメラの視界に人や動くものが入らないようにしてから、"
    "OKをクリックしてください。";
const std::string kUnsupportedFormatMessage = "24bit RGB及びYUY2にしか対応していません";
// The onBox hooks below recognise a box by comparing its text with == to these constants, so a
// reworded message makes a hook stop acting as well as failing the counts.
const std::string kBaseRegistered = "ベース画像が登録されました。";
const std::string kReregister = "ベース画像を再登録しますか？";

// Adds nothing to AppFixture; it gives these tests a suite name of their own.
class ViewTest : public AppFixture {};

TEST_F(ViewTest, StartUpReachesTheRunningStateBeforeTheFrameIsShown) {
  Start();
  EXPECT_EQ(frame->GetTitle().utf8_string(), "Lumiflic");
  EXPECT_EQ(answers.formatDialogs, 1) << "the dialog opens once, also on a good format";
  ASSERT_EQ(answers.boxes.size(), 1u);
  EXPECT_EQ(answers.boxes[0].text, kBaseShotMessage);
  EXPECT_TRUE(answers.boxes[0].style & wxICON_INFORMATION);
  EXPECT_TRUE(state.store.configured());
  EXPECT_EQ(state.store.width, 320);
  EXPECT_EQ(state.store.captureFormat.layout, PixelLayout::kYuy2);
  EXPECT_TRUE(view->Session().TickTimer().IsRunning());
  EXPECT_EQ(view->Session().TickTimer().GetInterval(), 250);
  // The client area is the picture plus 2 across and 27 down: 320 + 2 = 322 and 240 + 27 = 267.
  EXPECT_EQ(frame->GetClientSize(), wxSize(322, 267));
  EXPECT_EQ(state.effects.mode, EffectMode::kPlain);
  EXPECT_EQ(frame->GetChildren().size(), 1u) << "the view is the frame's one child";
}

TEST_F(ViewTest, TheFormatPickedInTheDialogSizesTheStore) {
  // The pick has to be in place before Start, because the format dialog is answered during
  // start-up. The client area follows it: 640 + 2 = 642 and 480 + 27 = 507.
  answers.pick = DriverFormat{kFourccBgr3, 640, 480, false, ""};
  Start();
  EXPECT_EQ(state.store.width, 640);
  EXPECT_EQ(state.store.captureFormat.layout, PixelLayout::kBgr24);
  EXPECT_EQ(frame->GetClientSize(), wxSize(642, 507));
}

TEST_F(ViewTest, TheDemoCamerasMjpegRunsDecoded) {
  answers.pick = DriverFormat{kFourccMjpg, 640, 480, false, ""};
  Start();
  EXPECT_EQ(answers.Count(kUnsupportedFormatMessage), 0);
  EXPECT_EQ(state.store.width, 640);
  // The store's format describes the pictures after decoding, so an MJPEG pick shows up here as
  // 24-bit BGR and the unsupported-format box stays away.
  EXPECT_EQ(state.store.captureFormat.layout, PixelLayout::kBgr24);
  EXPECT_TRUE(view->Session().TickTimer().IsRunning());
  EXPECT_EQ(frame->GetClientSize(), wxSize(642, 507));
}

// Wraps the demo's drivers in UnusableReadBack, so that devices are found but the format they end
// up with is refused.
class UnusableCamera final : public DriverSource {
 public:
  std::unique_ptr<CaptureDriver> DriverAt(int index) override {
    auto demo = demo_.DriverAt(index);
    // A null from the demo is passed on as null instead of being wrapped, so an index without a
    // device still reads as having none.
    return demo ? std::make_unique<UnusableReadBack>(std::move(demo)) : nullptr;
  }

 private:
  DemoDriverSource demo_;
};

TEST_F(ViewTest, AnUnusableFormatIsRejectedUntilTheUserGivesUp) {
  answers.confirmFormat = false;
  // settle is false in the tests whose start-up fails, since the running state is not reached
  // there.
  Start(std::make_unique<UnusableCamera>(), /*settle=*/false);
  EXPECT_EQ(answers.Count(kUnsupportedFormatMessage), 1);
  EXPECT_EQ(answers.boxes.size(), 1u) << "nothing after the unsupported-format box";
  EXPECT_FALSE(state.store.configured());
  EXPECT_EQ(state.exitStatus, 1) << "the program could not do its job";
  // wxWidgets puts off the deletion of a closed top-level window until the event loop runs.
  // frameRef turns null at that point, so the loop has to be pumped before the closing can be
  // seen.
  EXPECT_TRUE(PumpUntil([&] { return !frameRef; })) << "the frame closes as without a camera";
}

// Has no device at any index, which gives the box an empty list of tried devices.
class NoCameras final : public DriverSource {
 public:
  std::unique_ptr<CaptureDriver> DriverAt(int) override { return nullptr; }
};

TEST_F(ViewTest, WithoutACameraTheMessageIsShownAndTheFrameCloses) {
  Start(std::make_unique<NoCameras>(), /*settle=*/false);
  ASSERT_EQ(answers.boxes.size(), 1u);
  EXPECT_EQ(answers.boxes[0].text, NoCameraMessage({}).utf8_string());
  EXPECT_TRUE(answers.boxes[0].style & wxICON_NONE) << "OK button, no icon";
  EXPECT_EQ(state.exitStatus, 1);
  EXPECT_FALSE(view->Session().TickTimer().IsRunning());
  // The frame still exists here because the event loop has not yet deleted it. Everything read
  // through frame or view has to come before the PumpUntil at the end of the test.
  EXPECT_EQ(frame->GetPosition(), wxPoint(200, 200)) << "shown in its first place and size";
  // The toolkit widens a frame to its menu bar's width.
  EXPECT_EQ(frame->GetSize().y, 180);
  EXPECT_GE(frame->GetSize().x, 280);
  EXPECT_EQ(answers.formatDialogs, 0);
  EXPECT_FALSE(view->Session().TickTimer().IsRunning());
  EXPECT_TRUE(PumpUntil([&] { return !frameRef; }));
}

// Devices that are there but refuse, each with its reason.
class RefusingDriver final : public CaptureDriver {
 public:
  // The reason is fixed at construction and handed out by Problem, while Connect fails on each
  // call. The remaining overrides return empty or false values, as for a device that was never
  // opened.
  RefusingDriver(std::string name, CameraProblem problem)
      : name_(std::move(name)), problem_(problem) {}
  std::string Name() const override { return name_; }
  bool Connect() override { return false; }
  void Disconnect() override {}
  bool IsConnected() const override { return false; }
  CameraProblem Problem() const override { return problem_; }
  std::vector<DriverFormat> Formats() const override { return {}; }
  bool SetFormat(const DriverFormat&) override { return false; }
  DriverFormat CurrentDriverFormat() const override { return {}; }
  VideoFormat CurrentFormat() const override { return {}; }
  bool GrabFrame(FrameReceiver&) override { return false; }

 private:
  std::string name_;
  CameraProblem problem_;
};

class RefusingCameras final : public DriverSource {
 public:
  // Two devices that refuse for different reasons, then null from index 2 on. The box is expected
  // to list both in index order, so the search has to go on after the first refusal.
  std::unique_ptr<CaptureDriver> DriverAt(int index) override {
    if (index == 0) return std::make_unique<RefusingDriver>("/dev/video0", CameraProblem::kBusy);
    if (index == 1) {
      return std::make_unique<RefusingDriver>("/dev/video1", CameraProblem::kPermission);
    }
    return nullptr;
  }
};

TEST_F(ViewTest, WithoutACameraTheBoxNamesEachDeviceTried) {
  Start(std::make_unique<RefusingCameras>(), /*settle=*/false);
  ASSERT_EQ(answers.boxes.size(), 1u);
  EXPECT_EQ(answers.boxes[0].text, NoCameraMessage({{"/dev/video0", CameraProblem::kBusy},
                                                    {"/dev/video1", CameraProblem::kPermission}})
                                       .utf8_string());
  EXPECT_EQ(state.exitStatus, 1);
  EXPECT_TRUE(PumpUntil([&] { return !frameRef; }));
}

// A camera size the machine cannot hold: the box names the size and the need, and the
// program ends as without a camera.
TEST_F(ViewTest, ACameraSizeTheMachineCannotHoldEndsAsWithoutACamera) {
  // Lowers the machine's memory to 1,048,576 bytes. This has to happen before Start, where the
  // store's size is checked, and the same figure must return in the expected message.
  state.memoryLimits.physical = uint64_t{1} << 20;
  answers.pick = DriverFormat{kFourccYuyv, 640, 480, false, ""};
  Start(std::make_unique<DemoDriverSource>(), /*settle=*/false);
  ASSERT_EQ(answers.boxes.size(), 1u);
  EXPECT_EQ(answers.boxes[0].text,
            MemoryRefusalMessage({640, 480, FrameStoreBytes(MakeYuy2Format(640, 480)),
                                  MemoryFit::kExceedsPhysical, uint64_t{1} << 20})
                .utf8_string());
  // The refusal comes before the store is set up, so it stays unconfigured, and the timer below
  // has not been started.
  EXPECT_FALSE(state.store.configured());
  EXPECT_EQ(state.exitStatus, 1);
  EXPECT_FALSE(view->Session().TickTimer().IsRunning());
  EXPECT_TRUE(PumpUntil([&] { return !frameRef; }));
}

TEST_F(ViewTest, RepaintNowPaintsBeforeItReturns) {
  Start();
  // With the timer stopped, the one paint counted below can only come from RepaintNow.
  StopTicks();
  const int before = view->PaintCount();
  view->Session().RepaintNow();
  // No Pump stands between the call and this check: the paint has to be done inside RepaintNow,
  // not queued for the event loop.
  EXPECT_EQ(view->PaintCount(), before + 1);
  EXPECT_TRUE(view->LastPaintDrewPicture());
}

TEST_F(ViewTest, TheSecondTickRegistersTheBaseWithOneNotice) {
  Start();
  StopTicks();
  Tick();
  EXPECT_EQ(answers.Count(kBaseRegistered), 0);
  // A tick that falls due while the notice is open runs no second notice.
  answers.onBox = [&](const BoxCall& box) {
    // Runs a tick from inside the notice, as the timer would while a modal box is open. If the
    // notice could be entered again, this hook would call itself without end and the count would
    // pass 1.
    if (box.text == kBaseRegistered) Tick();
  };
  Tick();
  EXPECT_EQ(answers.Count(kBaseRegistered), 1);
  EXPECT_EQ(state.store.frameCounter, 2);
  Tick();
  EXPECT_EQ(answers.Count(kBaseRegistered), 1);
}

// In the window shape the program opens with, (W - 2) x (H + 23) for a 4:3 picture
// W x H; any other shape shows the whole picture centred (FittedPicture).
TEST_F(ViewTest, AClientWidthOf318PaintsA320By240Picture) {
  Start();
  StopTicks();
  // SetSize takes the outer size, so the border is measured first and added to reach the client
  // size that is wanted.
  const wxSize border = view->GetSize() - view->GetClientSize();
  view->SetSize(0, 0, 318 + border.x, 263 + border.y);
  view->Session().RepaintNow();
  ASSERT_EQ(view->GetClientSize(), wxSize(318, 263));
  // The picture is 2 wider than the client area: 318 + 2 = 320, and 320 * 3 / 4 = 240. It starts
  // at y = 25.
  EXPECT_EQ(view->LastPicture(), (PictureRect{0, 25, 320, 240}));
  // Taller: the whole picture, centred, bars above and below.
  view->SetSize(0, 0, 318 + border.x, 363 + border.y);
  view->Session().RepaintNow();
  // Here the picture keeps to the client width: 318 * 3 / 4 = 238 in whole numbers. Below the top
  // 25 there are 363 - 25 = 338 rows, so 100 are left over and 50 go above the picture.
  EXPECT_EQ(view->LastPicture(), (PictureRect{0, 25 + 50, 318, 238}));
}

TEST_F(ViewTest, AClientWidthOf0PaintsA2By1Picture) {
  Start();
  StopTicks();
  const wxSize border = view->GetSize() - view->GetClientSize();
  view->SetSize(0, 0, border.x, 24 + border.y);
  view->Session().RepaintNow();
  // A toolkit may enforce a smallest width, and then the zero-width case cannot be set up here.
  // PictureGeometry(0) is checked without a window in the next test.
  if (view->GetClientSize().x != 0) GTEST_SKIP() << "the toolkit keeps a wider client area";
  EXPECT_EQ(view->LastPicture(), (PictureRect{0, 25, 2, 1}));
}

// The width is the client width plus 2 and the height is three quarters of that, rounded down: 640
// gives 642, and 642 * 3 / 4 = 481.5 becomes 481; 1 gives 3, and 2.25 becomes 2.
TEST(PictureGeometry, FollowsTheClientWidth) {
  EXPECT_EQ(PictureGeometry(318), (PictureRect{0, 25, 320, 240}));
  EXPECT_EQ(PictureGeometry(0), (PictureRect{0, 25, 2, 1}));
  EXPECT_EQ(PictureGeometry(640), (PictureRect{0, 25, 642, 481}));
  EXPECT_EQ(PictureGeometry(1), (PictureRect{0, 25, 3, 2}));
}

// --- keys ---

TEST_F(ViewTest, UpAndDownCycleTheEffectsWithoutRepainting) {
  Start();
  StopTicks();
  // Lets paints still pending from start-up happen now, so that they are not counted against the
  // keys.
  Pump(20);
  const int paints = view->PaintCount();
  KeyDown(WXK_UP);
  // Up from the first mode wraps round to the last one, and the Down that follows wraps back.
  EXPECT_EQ(state.effects.mode, EffectMode::kEngraving);
  KeyDown(WXK_DOWN);
  EXPECT_EQ(state.effects.mode, EffectMode::kPlain);
  // There are twelve modes, so twelve steps down go once round and end where they began.
  for (int i = 0; i < 12; ++i) KeyDown(WXK_DOWN);
  EXPECT_EQ(state.effects.mode, EffectMode::kPlain);
  // Invalidated windows are painted by the event loop. Without this wait a key that wrongly asked
  // for a repaint would go unnoticed.
  Pump(50);
  EXPECT_EQ(view->PaintCount(), paints) << "a key shows with the next tick";
}

TEST_F(ViewTest, ColourKeysSetTheirFlagsInEveryModeUntilTheirKeyUp) {
  Start();
  StopTicks();
  // Sepia rather than the colour switch, to show that the flags follow the keys in another mode
  // too.
  state.effects.mode = EffectMode::kSepia;
  KeyDown('R');
  KeyDown('g');
  KeyDown('B');
  EXPECT_EQ(state.effects.redKeyDown, 1);
  EXPECT_EQ(state.effects.greenKeyDown, 1);
  EXPECT_EQ(state.effects.blueKeyDown, 1);
  // The key went down as 'g' and comes up as 'G': letter case makes no difference, and releasing
  // one channel leaves the others held.
  KeyUp('G');
  EXPECT_EQ(state.effects.greenKeyDown, 0);
  EXPECT_EQ(state.effects.redKeyDown, 1);
  KeyUp('X');
  EXPECT_EQ(state.effects.redKeyDown, 1);
}

TEST_F(ViewTest, LeftAndRightAdjustTheShownEffectOnly) {
  Start();
  StopTicks();
  state.effects.mode = EffectMode::kSway;
  KeyDown(WXK_RIGHT);
  // Right lowers the amplitude and Left raises it, in steps of 5: 35 after Right, then 40 again.
  EXPECT_EQ(state.effects.swayAmplitude, 35);
  KeyDown(WXK_LEFT);
  EXPECT_EQ(state.effects.swayAmplitude, 40);
  state.effects.mode = EffectMode::kWoodcut;
  KeyDown(WXK_RIGHT);
  EXPECT_EQ(state.effects.woodcutStrength, 4);
  state.effects.mode = EffectMode::kPlain;
  // The plain picture has no setting to adjust, so the values of the other effects must come
  // through both keys unchanged.
  const EffectState before = state.effects;
  KeyDown(WXK_LEFT);
  KeyDown(WXK_RIGHT);
  EXPECT_EQ(state.effects.woodcutStrength, before.woodcutStrength);
  EXPECT_EQ(state.effects.swayAmplitude, before.swayAmplitude);
}

// Keys with Alt (the menus' mnemonics) or Ctrl (Ctrl+R records) are commands, never
// effect or channel keys, in the colour switch too.
TEST_F(ViewTest, CtrlAndAltCombinationsAreCommandsNotEffectKeys) {
  Start();
  StopTicks();
  state.effects.mode = EffectMode::kColourSwitch;
  // The pairs are alt, then ctrl: Alt alone, Ctrl alone, and both together. A Down that got
  // through would move on from the colour switch, and an R or G would raise its flag.
  for (const auto& [alt, ctrl] : {std::pair{true, false}, {false, true}, {true, true}}) {
    KeyDown(WXK_DOWN, alt, ctrl);
    KeyDown('R', alt, ctrl);
    KeyDown('g', alt, ctrl);
    EXPECT_EQ(state.effects.mode, EffectMode::kColourSwitch) << alt << ctrl;
    EXPECT_EQ(state.effects.redKeyDown, 0) << alt << ctrl;
    EXPECT_EQ(state.effects.greenKeyDown, 0) << alt << ctrl;
  }
  // Released after Ctrl went down first, a plain R still lets go.
  KeyDown('R');
  EXPECT_EQ(state.effects.redKeyDown, 1);
  KeyUp('R');
  EXPECT_EQ(state.effects.redKeyDown, 0);
}

TEST(EffectKeys, ArrowsAndRgbLettersMapToTheirKeys) {
  EXPECT_EQ(EffectKeyFor(WXK_LEFT), EffectKey::kLeft);
  EXPECT_EQ(EffectKeyFor(WXK_UP), EffectKey::kUp);
  EXPECT_EQ(EffectKeyFor(WXK_RIGHT), EffectKey::kRight);
  EXPECT_EQ(EffectKeyFor(WXK_DOWN), EffectKey::kDown);
  EXPECT_EQ(EffectKeyFor('r'), EffectKey::kR);
  EXPECT_EQ(EffectKeyFor('B'), EffectKey::kB);
  EXPECT_EQ(EffectKeyFor(WXK_F6), EffectKey::kNone);
  EXPECT_EQ(EffectKeyFor('1'), EffectKey::kNone);
}

// --- commands and marks ---

TEST_F(ViewTest, EachEffectCommandSelectsItsModeAndItsRadioMark) {
  Start();
  StopTicks();
  Pump(20);
  const int paints = view->PaintCount();
  // Values other than zero, so that a command which reset the slide or the frame count along with
  // the mode would show below.
  state.effects.slideDirection = 2;
  state.store.frameCounter = 3;
  // Goes from the last mode down to plain, so that every command, plain included, has to change
  // the mode. Starting with plain would select what is already shown.
  for (int mode = kEffectModeCount - 1; mode >= 0; --mode) {
    EXPECT_TRUE(MenuId(WxIdForEffect(mode))) << mode;
    EXPECT_EQ(static_cast<int>(state.effects.mode), mode);
    // Checks the whole radio group after each command, since a mark left on the previous effect
    // would be as wrong as one missing on the new effect.
    for (int other = 0; other < kEffectModeCount; ++other) {
      EXPECT_EQ(CheckedId(WxIdForEffect(other)), other == mode) << mode << " " << other;
    }
  }
  EXPECT_EQ(state.effects.slideDirection, 2);
  EXPECT_EQ(state.store.frameCounter, 3);
  Pump(50);
  EXPECT_EQ(view->PaintCount(), paints) << "a command shows with the next tick";
}

TEST_F(ViewTest, TheMenuBarHasItsPopupsAndItems) {
  Start();
  wxMenuBar* bar = frame->GetMenuBar();
  ASSERT_EQ(bar->GetMenuCount(), 4u);
  EXPECT_EQ(bar->GetMenuLabel(0).utf8_string(), "ファイル(&F)");
  EXPECT_EQ(bar->GetMenuLabel(3).utf8_string(), "ヘルプ(&H)");
  wxMenuItem* separate = bar->FindItem(kIdSeparateWindow);
  ASSERT_NE(separate, nullptr);
  EXPECT_EQ(separate->GetItemLabel().utf8_string(), "元画像を別ウィンドウで表示する(&W)");
  EXPECT_TRUE(separate->IsCheckable());
  // The effects by their Japanese names, in mode order.
  const char* const kJapanese[] = {"元画像",   "セピア色", "ネガ",     "みどりー",
                                   "あおー",   "色切替",   "ゆらゆら", "スライド",
                                   "透明人間", "残像",     "版画風",   "彫刻風"};
  // The table is indexed by mode number, so a new effect stops the build until its name is added
  // at the matching place.
  static_assert(std::size(kJapanese) == kEffectModeCount);
  for (int mode = 0; mode < kEffectModeCount; ++mode) {
    wxMenuItem* item = bar->FindItem(WxIdForEffect(mode));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetItemLabel().utf8_string(), kJapanese[mode]);
    EXPECT_EQ(item->GetKind(), wxITEM_RADIO);
  }
  for (int c : {kIdSetTickInterval, kIdSetRegion, kIdReregisterBase, kIdAbout, kIdExit}) {
    EXPECT_NE(bar->FindItem(c), nullptr) << c;
  }
}

TEST_F(ViewTest, TogglingShowsTheSourceWindowAndTakesItAwayAgain) {
  Start();
  StopTicks();
  EXPECT_FALSE(Checked(kIdSeparateWindow));

  ASSERT_TRUE(Command(kIdSeparateWindow));
  EXPECT_TRUE(Checked(kIdSeparateWindow));
  // The command starts the timer again although the test had stopped it. Tests that count frames
  // after this command have to call StopTicks once more.
  EXPECT_TRUE(view->Session().TickTimer().IsRunning());
  SourceWindow* separate = view->Source();
  ASSERT_NE(separate, nullptr);
  EXPECT_EQ(separate->GetTitle().utf8_string(), "元画像");
  EXPECT_TRUE(separate->IsShown());
  EXPECT_EQ(separate->GetSize(), wxSize(326, 272));
  // Beside the main window, not over it: the screen has room to its right.
  const wxRect main = frame->GetRect();
  // GetRight is the last column inside the rectangle, so one more is the first column free of the
  // main window.
  EXPECT_EQ(separate->GetPosition(), wxPoint(main.GetRight() + 1, main.GetTop()));
  EXPECT_FALSE(separate->GetRect().Intersects(main));
  // Its close button takes it down as the command does, the mark with it.
  wxWeakRef<wxWindow> closedRef = separate;
  separate->Close();
  EXPECT_TRUE(PumpUntil([&] { return !closedRef; }));
  EXPECT_EQ(view->Source(), nullptr);
  EXPECT_FALSE(Checked(kIdSeparateWindow));
  EXPECT_EQ(frame->GetClientSize(), wxSize(322, 267));

  ASSERT_TRUE(Command(kIdSeparateWindow));
  separate = view->Source();
  ASSERT_NE(separate, nullptr);
  wxWeakRef<wxWindow> separateRef = separate;
  ASSERT_TRUE(Command(kIdSeparateWindow));
  EXPECT_FALSE(Checked(kIdSeparateWindow));
  // Checked before pumping: the view lets go of the source window at once, while the window itself
  // goes away only when the event loop runs.
  EXPECT_EQ(view->Source(), nullptr);
  EXPECT_TRUE(PumpUntil([&] { return !separateRef; }));
  EXPECT_EQ(frame->GetClientSize(), wxSize(322, 267));
}

// 1280 x 720 does not fit a 1280-pixel-wide screen at its own size: the frame starts at
// the largest size that does, and the picture keeps the camera's 16:9 shape, whole.
TEST_F(ViewTest, A16By9CameraFitsTheScreenAtItsOwnShape) {
  answers.pick = DriverFormat{kFourccYuyv, 1280, 720, false, ""};
  Start();
  StopTicks();
  ASSERT_EQ(state.store.width, 1280u);
  const wxRect area = wxDisplay(0u).GetClientArea();
  const wxRect outer = frame->GetRect();
  EXPECT_TRUE(area.Contains(outer))
      << "frame " << outer.x << "," << outer.y << " " << outer.width << "x" << outer.height;
  const wxSize client = frame->GetClientSize();
  // At its own size the client area would be 1280 + 2 = 1282 wide and 720 + 27 = 747 high.
  EXPECT_LT(client.x, 1282) << "smaller than its own size";
  // The client area is the picture's: (pw + 2) x (pw * 9 / 16 + 27).
  EXPECT_EQ(client.y, (client.x - 2) * 9 / 16 + 27);
  view->Session().RepaintNow();
  // The whole picture, inside the client area, its shape the camera's.
  const PictureRect pic = view->LastPicture();
  const wxSize viewClient = view->GetClientSize();
  EXPECT_EQ(pic, FittedPicture(viewClient.x, viewClient.y, 1280, 720));
  EXPECT_LE(pic.x + pic.width, viewClient.x);
  EXPECT_LE(pic.y + pic.height, viewClient.y);
  EXPECT_GE(pic.width, viewClient.x - 4) << "bars of a few pixels at most";
  EXPECT_TRUE(view->LastPaintDrewPicture());
}

// Settings > Camera Format...: the running camera's dialog; a new size and format are
// taken at once (the demo's MJPEG 1280 x 720 here), the base registered again; the
// same format leaves the run as it was.
TEST_F(ViewTest, TheCameraFormatChangesWhileRunning) {
  Start();
  StopTicks();
  ASSERT_EQ(state.store.width, 320);
  // Forgets the start-up boxes, so that the count of 1 below belongs to the change of format
  // alone.
  answers.boxes.clear();
  answers.pick = DriverFormat{kFourccMjpg, 1280, 720, false, ""};
  ASSERT_TRUE(Command(kIdCameraFormat));
  // One dialog from start-up and one from the command.
  EXPECT_EQ(answers.formatDialogs, 2);
  EXPECT_EQ(state.store.width, 1280);
  EXPECT_EQ(state.store.height, 720);
  EXPECT_EQ(answers.Count(kBaseShotMessage), 1) << "the base is registered again";
  EXPECT_TRUE(view->Session().TickTimer().IsRunning());
  EXPECT_GT(frame->GetClientSize().x, 322) << "the frame fitted to the new size";

  // Kept only to compare addresses: the same buffer afterwards means that picking the same format
  // left the store alone. It is not read through, since a store set up anew could have freed it.
  const uint8_t* picture = state.store.current.data();
  answers.boxes.clear();
  ASSERT_TRUE(Command(kIdCameraFormat));  // the same format picked again
  EXPECT_EQ(state.store.current.data(), picture) << "nothing configured anew";
  EXPECT_TRUE(answers.boxes.empty());
  EXPECT_TRUE(view->Session().TickTimer().IsRunning());
}

// View > Full Screen (F11): the whole picture fitted, centred; Escape leaves it.
TEST_F(ViewTest, FullScreenShowsTheWholePictureAndEscapeLeavesIt) {
  answers.pick = DriverFormat{kFourccYuyv, 1280, 720, false, ""};
  Start();
  StopTicks();
  const wxSize before = frame->GetClientSize();
  ASSERT_TRUE(Command(kIdFullScreen));
  // The window system may switch to full screen some time after the command, so the state is
  // waited for.
  ASSERT_TRUE(PumpUntil([&] { return frame->IsFullScreen(); }));
  EXPECT_TRUE(Checked(kIdFullScreen));
  // The result of this wait is not checked: the picture is compared below with FittedPicture for
  // whatever client size the view has by then.
  PumpUntil([&] { return view->GetClientSize().x > before.x; }, 1000);
  view->Session().RepaintNow();
  const wxSize client = view->GetClientSize();
  const PictureRect pic = view->LastPicture();
  EXPECT_EQ(pic, FittedPicture(client.x, client.y, 1280, 720));
  EXPECT_LE(pic.x + pic.width, client.x);
  EXPECT_LE(pic.y + pic.height, client.y);

  // The key event is built by hand and given straight to the view, so the test does not depend on
  // which window holds the keyboard focus.
  wxKeyEvent escape(wxEVT_CHAR_HOOK);
  escape.m_keyCode = WXK_ESCAPE;
  escape.SetEventObject(view);
  view->ProcessWindowEvent(escape);
  EXPECT_TRUE(PumpUntil([&] { return !frame->IsFullScreen(); }));
  EXPECT_FALSE(Checked(kIdFullScreen));
}

// Beside the main window, not over it, where the screen has room only for both smaller.
TEST_F(ViewTest, TheSourceWindowOfA16By9CameraOpensBesideTheMainWindow) {
  answers.pick = DriverFormat{kFourccYuyv, 1280, 720, false, ""};
  Start();
  StopTicks();
  const wxPoint before = frame->GetPosition();
  ASSERT_TRUE(Command(kIdSeparateWindow));
  ASSERT_NE(view->Source(), nullptr);
  const wxRect area = wxDisplay(0u).GetClientArea();
  const wxRect main = frame->GetRect();
  const wxRect source = view->Source()->GetRect();
  EXPECT_EQ(main.GetPosition(), before) << "the main window stays where it is";
  EXPECT_FALSE(source.Intersects(main));
  EXPECT_TRUE(area.Contains(source));
  EXPECT_TRUE(area.Contains(main));
  // Either side will do, right or below, depending on where the screen has room. GetRight and
  // GetBottom are the last pixels inside, so greater means fully outside.
  EXPECT_TRUE(source.x > main.GetRight() || source.y > main.GetBottom());
  // Toggled off: the main window takes its fitting size again, where it is.
  ASSERT_TRUE(Command(kIdSeparateWindow));
  EXPECT_EQ(frame->GetPosition(), before);
  EXPECT_EQ(frame->GetClientSize().y, (frame->GetClientSize().x - 2) * 9 / 16 + 27);
  EXPECT_TRUE(area.Contains(frame->GetRect()));
}

TEST_F(ViewTest, TheFrameStaysWhereItIsOnEveryToggle) {
  Start();
  StopTicks();
  Pump(50);
  const wxPoint before = frame->GetPosition();
  // An even number of toggles ends with the source window closed, which is why the frame's first
  // size is expected again. The pumping in between gives any move or resize time to arrive.
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(Command(kIdSeparateWindow));
    Pump(30);
  }
  EXPECT_EQ(frame->GetPosition(), before);
  EXPECT_EQ(frame->GetClientSize(), wxSize(322, 267));
}

TEST_F(ViewTest, TheSourceWindowPaintsEachFrameBeforeTheEffect) {
  Start();
  StopTicks();
  Command(kIdSeparateWindow);
  // Needed a second time because showing the source window restarts the timer, whose ticks would
  // add frames and paints to the counts below.
  StopTicks();
  SourceWindow* separate = view->Source();
  ASSERT_NE(separate, nullptr);
  // The first exposure paints once by itself, so it has to be over before the count is taken.
  ASSERT_TRUE(PumpUntil([&] { return separate->PaintCount() > 0; })) << "first exposed";
  state.effects.mode = EffectMode::kNegative;
  // The cast holds because Start was called without a source, which makes drivers_ the demo
  // source. With another source it would be undefined behaviour.
  const auto& demo = static_cast<DemoDriverSource&>(*drivers_).state();
  const uint32_t before = demo.frameIndex;
  const int paints = separate->PaintCount();
  Tick();
  Tick();
  EXPECT_EQ(demo.frameIndex, before + 2) << "the ticks go on delivering";
  EXPECT_EQ(separate->PaintCount(), paints + 2) << "painted once per frame";
  // current keeps the picture as it was delivered and output takes the effect, so the two must
  // differ while the negative is on.
  EXPECT_NE(std::memcmp(state.store.current.data(), state.store.output.data(),
                        state.store.PictureBytes()),
            0)
      << "the view shows the effect, the source window the picture as it came";
}

TEST_F(ViewTest, AnsweringNoToReregistrationChangesNothing) {
  Start();
  StopTicks();
  for (int i = 0; i < 5; ++i) Tick();
  answers.yes = false;
  Command(kIdReregisterBase);
  EXPECT_EQ(answers.Count(kReregister), 1);
  EXPECT_EQ(answers.Count(kBaseShotMessage), 1) << "only the start-up's";
  // Five ticks have brought the counter to 4, and a No must leave it there. A restart would have
  // set it to 0.
  EXPECT_EQ(state.store.frameCounter, 4);
}

TEST_F(ViewTest, AnsweringYesRestartsTheCountOnlyAfterTheSecondBox) {
  Start();
  StopTicks();
  for (int i = 0; i < 5; ++i) Tick();
  // A value the counter does not take, so that a hook which never ran cannot pass for one that
  // did.
  int counterDuringSecondBox = -1;
  answers.onBox = [&](const BoxCall& box) {
    if (box.text == kBaseShotMessage) counterDuringSecondBox = state.store.frameCounter;
  };
  // The index of the next box, so that the question and the box after it can be found behind those
  // from start-up and the ticks.
  const size_t question = answers.boxes.size();
  Command(kIdReregisterBase);
  ASSERT_EQ(answers.boxes.size(), question + 2);
  EXPECT_EQ(answers.boxes[question].text, kReregister);
  EXPECT_TRUE(answers.boxes[question].style & wxYES_NO);
  EXPECT_TRUE(answers.boxes[question].style & wxICON_QUESTION);
  EXPECT_TRUE(answers.boxes[question + 1].style & wxICON_INFORMATION);
  // The count still stands while the second box is open and drops to 0 once it is answered, so the
  // base is taken only after the user has cleared the view.
  EXPECT_EQ(counterDuringSecondBox, 4);
  EXPECT_EQ(state.store.frameCounter, 0);
  Tick();
  Tick();
  EXPECT_EQ(answers.Count(kBaseRegistered), 2) << "the base of the restart is announced";
}

TEST_F(ViewTest, ClosingTheFrameTakesTheConnectionDown) {
  Start();
  frame->Close(true);
  EXPECT_TRUE(PumpUntil([&] { return !frameRef; }));
  // Only the frame and what it owns are gone by now; state outlives it and can still be read. An
  // ordinary close leaves the exit status at 0, unlike the failed start-ups above.
  EXPECT_FALSE(state.store.configured());
  EXPECT_EQ(state.exitStatus, 0);
}

}  // namespace
}  // namespace lumiflic::testing
