/*
 * Drives a camera connection through its whole life: probing drivers, agreeing on a format,
 * checking the size against memory, running ticks and closing. The fixture joins the connection to
 * a frame store, an effect state, a timer and a prompter, and the last two report to one log, so
 * that tests can compare the exact order of what a person would see. A test normally queues the
 * dialog answers, calls Open, and then looks at the outcome, the log, the store and the fake
 * camera. Start-ups that fail are held to the same rule throughout: no configured store, no
 * running timer and no open camera.
 */
#include "capture/camera_connection.h"

#include <gtest/gtest.h>

#include <cstring>

#include "connection_fakes.h"
#include "support/cycle_fixture.h"

namespace lumiflic::testing {
namespace {

// The frame cycle's calls as the view makes them, without a window.
struct ConnectionCalls final : FrameCycleCalls {
  // The result is dropped here, so a tick learns of a new frame through the store and not from
  // this call.
  void GrabFrame() override { connection->GrabFrame(); }
  void NotifyBaseRegistered() override { ++notices; }
  void RepaintNow() override { ++repaints; }
  // Set after construction, because the connection takes these calls by reference and so has to be
  // built after them.
  CameraConnection* connection = nullptr;
  int notices = 0;
  int repaints = 0;
};

// A 320x240 format of `layout` whose rows hold `bits` a pixel.
VideoFormat FormatWith(PixelLayout layout, uint16_t bits) {
  // At 24 bits a row is 320 * 24 / 8 = 960 bytes, at 12 bits 480. Multiplying first keeps the
  // division exact.
  return VideoFormat{layout, 320, 240, 320u * bits / 8};
}

std::vector<std::pair<std::string, CameraProblem>> Named(
    const std::vector<CameraRefusal>& refused) {
  // Pairs compare with ==, so names, reasons and order can be checked in one expectation.
  std::vector<std::pair<std::string, CameraProblem>> out;
  for (const CameraRefusal& r : refused) out.emplace_back(r.name, r.problem);
  return out;
}

class ConnectionTest : public ::testing::Test {
 protected:
  ConnectionTest() { calls.connection = &connection; }

  // Replaces the source on each call, so Camera() then means a camera of the newest one. By
  // default there is a single camera, and it answers.
  OpenOutcome Open(int count = 1, std::set<int> answering = {0}) {
    source = std::make_unique<FakeSource>(count, std::move(answering));
    return connection.OpenFirstCamera(*source, prompter);
  }
  FakeCameraState& Camera(int index = 0) { return *source->cameras[static_cast<size_t>(index)]; }

  // The connection is declared after everything it refers to, so it is built last of them and
  // destroyed while they still exist. The source goes before it, which does no harm because each
  // fake driver shares ownership of its camera's state.
  SeenLog seen;
  RecordingPrompter prompter{seen};
  RecordingTimer timer{seen};
  FrameStore store;
  EffectState effects;
  ConnectionCalls calls;
  CameraConnection connection{store, effects, calls, timer};
  std::unique_ptr<FakeSource> source;
};

TEST_F(ConnectionTest, StartUpShowsTheDialogThenThePromptThenTicks) {
  // Starts from a mode other than plain, so that the check below proves start-up resets it.
  effects.mode = EffectMode::kNegative;
  EXPECT_EQ(Open(), OpenOutcome::kRunning);

  EXPECT_EQ(seen, (SeenLog{"format dialog", "base prompt", "timer 250"}));
  EXPECT_EQ(store.width, 320);
  EXPECT_EQ(store.height, 240);
  EXPECT_EQ(effects.mode, EffectMode::kPlain);
  EXPECT_TRUE(connection.IsOpen());
}

TEST_F(ConnectionTest, ProbeTakesTheFirstDriverThatAnswers) {
  // Drivers 3 and 5 would both connect; the probe has to stop at 3 and leave 5 untouched.
  EXPECT_EQ(Open(6, {3, 5}), OpenOutcome::kRunning);

  EXPECT_EQ(source->asked, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(Camera(5).connects, 0);
  // Frames come from the driver that answered.
  Camera(3).frame.assign(320 * 240 * 3, 0x5A);
  EXPECT_TRUE(connection.GrabFrame());
  EXPECT_EQ(store.current[0], 0x5A);
}

TEST_F(ConnectionTest, ProbeGoesPastTenDrivers) {
  EXPECT_EQ(Open(15, {12}), OpenOutcome::kRunning);
  EXPECT_EQ(source->asked.back(), 12);
}

TEST_F(ConnectionTest, ProbeTriesEveryDriverTheSourceOffers) {
  EXPECT_EQ(Open(15, {}), OpenOutcome::kNoCamera);
  // Indices 0 to 14 give drivers that refuse, and index 15 gives null, which ends the probe: 16
  // requests in all.
  EXPECT_EQ(source->asked.size(), 16u) << "every driver, then the one past the end";
}

// Each device tried in vain is kept, by name and with the reason it gave, in the
// order tried; the one that answers is not among them.
TEST_F(ConnectionTest, TheProbeKeepsEachDeviceTriedAndWhyItFailed) {
  // Built by hand instead of through Open, since the names and problems have to be in place before
  // the probe runs.
  source = std::make_unique<FakeSource>(4, std::set<int>{3});
  // The third device fails without a reason and must still be listed, with kNone.
  const CameraProblem problems[] = {CameraProblem::kPermission, CameraProblem::kBusy,
                                    CameraProblem::kNone};
  for (size_t i = 0; i < 3; ++i) {
    source->cameras[i]->name = "/dev/video" + std::to_string(i);
    source->cameras[i]->problem = problems[i];
  }
  std::vector<CameraRefusal> refused;
  EXPECT_EQ(connection.OpenFirstCamera(*source, prompter, &refused), OpenOutcome::kRunning);
  EXPECT_EQ(Named(refused), (std::vector<std::pair<std::string, CameraProblem>>{
                                {"/dev/video0", CameraProblem::kPermission},
                                {"/dev/video1", CameraProblem::kBusy},
                                {"/dev/video2", CameraProblem::kNone}}));
}

TEST_F(ConnectionTest, ASizeTheMachineCannotHoldIsRefusedBeforeAllocating) {
  struct {
    const char* what;
    // The first number is the physical memory and the second the address space, in bytes. A zero
    // sets no limit, as the last case shows with both.
    MemoryLimits limits;
    VideoFormat format;
    OpenOutcome outcome;
    MemoryFit fit;
    uint64_t limit;
  } const cases[] = {
      // 4096 x 4096 YUY2: 26 bytes a pixel, 436 207 616 bytes.
      {"4096x4096 on 24 GiB",
       {uint64_t{24} << 30, 0},
       MakeYuy2Format(4096, 4096),
       OpenOutcome::kRunning,
       MemoryFit::kFits,
       0},
      {"4096x4096 on 256 MiB",
       {uint64_t{256} << 20, 0},
       MakeYuy2Format(4096, 4096),
       OpenOutcome::kTooLargeForMemory,
       MemoryFit::kExceedsPhysical,
       uint64_t{256} << 20},
      {"under ulimit -v",
       {uint64_t{24} << 30, uint64_t{100} << 20},
       MakeBgr24Format(4096, 4096),
       OpenOutcome::kTooLargeForMemory,
       MemoryFit::kExceedsAddressSpace,
       uint64_t{100} << 20},
      {"no limit known",
       {0, 0},
       MakeBgr24Format(640, 480),
       OpenOutcome::kRunning,
       MemoryFit::kFits,
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // An earlier case may have left a camera running. Closing it logs "timer stopped", so the log
    // is cleared after the close and not before.
    connection.Close();
    seen.clear();
    connection.memoryLimits = c.limits;
    prompter.answers = {{c.format, true}};
    ASSERT_EQ(Open(), c.outcome);
    if (c.outcome == OpenOutcome::kRunning) {
      EXPECT_TRUE(store.configured());
      continue;
    }
    // Only the two refused cases get here, and both ask for 4096 x 4096.
    const MemoryRefusal& r = connection.LastMemoryRefusal();
    EXPECT_EQ(r.width, 4096);
    EXPECT_EQ(r.height, 4096);
    // The need is worked out from the format picked in the dialog, which is why the dialog appears
    // in the log even though the start-up fails.
    EXPECT_EQ(r.need, FrameStoreBytes(c.format));
    EXPECT_EQ(r.fit, c.fit);
    EXPECT_EQ(r.limit, c.limit);
    EXPECT_FALSE(store.configured()) << "nothing allocated";
    EXPECT_TRUE(store.current.empty());
    EXPECT_FALSE(connection.IsOpen());
    EXPECT_FALSE(Camera().connected) << "the driver is let go";
    EXPECT_EQ(seen, (SeenLog{"format dialog"})) << "no base prompt, no timer";
  }
}

TEST_F(ConnectionTest, NoCameraAsksNothingAndStartsNoTimer) {
  EXPECT_EQ(Open(10, {}), OpenOutcome::kNoCamera);
  EXPECT_TRUE(seen.empty());
  EXPECT_FALSE(store.configured());
  EXPECT_FALSE(connection.IsOpen());
  // Starting the timer by hand must have no effect while no camera is open.
  connection.StartTickTimer();
  EXPECT_FALSE(timer.running) << "the settings dialogs restart no timer without a camera";
}

TEST_F(ConnectionTest, AnUnsupportedFormatIsToldBetweenTwoDialogs) {
  // The first answer is refused and popped, so the second dialog gives the YUY2 format, which then
  // stays.
  prompter.answers = {{FormatWith(PixelLayout::kOther, 24), true},
                      {MakeYuy2Format(640, 480), true}};
  EXPECT_EQ(Open(), OpenOutcome::kRunning);

  EXPECT_EQ(seen, (SeenLog{"format dialog", "unsupported box", "format dialog", "base prompt",
                           "timer 250"}));
  EXPECT_EQ(store.captureFormat.layout, PixelLayout::kYuy2);
  EXPECT_EQ(store.width, 640);
  EXPECT_FALSE(store.staging.empty());
}

// One row of the format table. The name becomes part of the test's name, so it must be unique and
// made of letters, digits and underscores.
struct FormatCase {
  const char* name;
  PixelLayout layout;
  uint16_t bits;
  bool accepted;
};

// WithParamInterface adds just the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one from ConnectionTest.
class NegotiationTest : public ConnectionTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(NegotiationTest, AcceptsOnlyRgb24AndYuy2With16Bits) {
  const FormatCase& c = GetParam();
  // The second answer is always acceptable, so a refused first one leads to exactly one more
  // dialog. With the refused format alone in the queue, each further dialog would give it again.
  prompter.answers = {{FormatWith(c.layout, c.bits), true}, {MakeBgr24Format(320, 240), true}};
  EXPECT_EQ(Open(), OpenOutcome::kRunning);

  // Accepted: the dialog still opens once, and no box. Rejected: the box, and the
  // dialog again.
  EXPECT_EQ(CountIn(seen, "format dialog"), c.accepted ? 1 : 2);
  EXPECT_EQ(CountIn(seen, "unsupported box"), c.accepted ? 0 : 1);
}

// The rows pair each layout with depths that do not belong to it, such as BGR with 16 bits and
// YUY2 with 24, so a check of the layout alone or of the depth alone would fail here.
INSTANTIATE_TEST_SUITE_P(Formats, NegotiationTest,
                         ::testing::Values(FormatCase{"Rgb24", PixelLayout::kBgr24, 24, true},
                                           FormatCase{"Yuy2With16", PixelLayout::kYuy2, 16, true},
                                           FormatCase{"RgbWith16", PixelLayout::kBgr24, 16, false},
                                           FormatCase{"RgbWith32", PixelLayout::kBgr24, 32, false},
                                           FormatCase{"Yuy2With24", PixelLayout::kYuy2, 24, false},
                                           FormatCase{"Yuy2With12", PixelLayout::kYuy2, 12, false},
                                           FormatCase{"Mjpg", PixelLayout::kOther, 24, false},
                                           FormatCase{"Nv12", PixelLayout::kOther, 12, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// One way for a start-up to end early, with the full log expected from it.
struct EndCase {
  const char* name;
  VideoFormat format;
  bool confirm;
  OpenOutcome outcome;
  SeenLog seen;
};

class EndedStartUpTest : public ConnectionTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(EndedStartUpTest, LeavesNoStoreNoTimerAndNoDriver) {
  const EndCase& c = GetParam();
  prompter.answers = {{c.format, c.confirm}};
  EXPECT_EQ(Open(), c.outcome);

  // The whole log is compared, so a base prompt or a timer that started and was stopped again
  // would fail here as well.
  EXPECT_EQ(seen, c.seen);
  EXPECT_FALSE(store.configured());
  EXPECT_FALSE(timer.running);
  EXPECT_FALSE(connection.IsOpen());
  EXPECT_FALSE(Camera().connected);
}

// Cancelling ends the start-up only after the box about the refused format. The two size cases are
// confirmed and have an accepted layout, yet they end after one dialog with no box: a negative
// height means rows from the top down, and 70000 is wider than the store takes.
INSTANTIATE_TEST_SUITE_P(Ends, EndedStartUpTest,
                         ::testing::Values(EndCase{"CancelledOnMjpg",
                                                   FormatWith(PixelLayout::kOther, 24),
                                                   false,
                                                   OpenOutcome::kFormatRefused,
                                                   {"format dialog", "unsupported box"}},
                                           EndCase{"RowsTopDown",
                                                   MakeBgr24Format(320, -240),
                                                   true,
                                                   OpenOutcome::kFrameSizeUnsupported,
                                                   {"format dialog"}},
                                           EndCase{"WidthOverTheStoresLimit",
                                                   MakeBgr24Format(70000, 2),
                                                   true,
                                                   OpenOutcome::kFrameSizeUnsupported,
                                                   {"format dialog"}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConnectionTest, CancellingOnAnAcceptedFormatGoesOn) {
  // The dialog is cancelled, but the driver already stands in a format the store accepts. Compare
  // the cancelled case above, where the format is refused.
  prompter.answers = {{MakeYuy2Format(320, 240), false}};
  EXPECT_EQ(Open(), OpenOutcome::kRunning);
  EXPECT_EQ(seen, (SeenLog{"format dialog", "base prompt", "timer 250"}));
}

TEST_F(ConnectionTest, TopDownRgbIsFlippedOnceIntoTheStore) {
  ASSERT_EQ(Open(), OpenOutcome::kRunning);
  Camera().frame = PatternBytes(320 * 240 * 3);
  Camera().topDown = true;
  ASSERT_TRUE(connection.GrabFrame());
  for (int y = 0; y < 240; ++y) {
    // A row is 320 * 3 = 960 bytes, and the camera sends picture row y at y * 960. Row y of the
    // store must hold the same bytes; no flip, or two, would put row 239 - y there.
    ASSERT_EQ(0, std::memcmp(store.Row(store.current, y), Camera().frame.data() + y * 960, 960))
        << "picture row " << y;
  }
}

TEST_F(ConnectionTest, TheFrameArrivesWithItsWholeBufferLength) {
  ASSERT_EQ(Open(), OpenOutcome::kRunning);
  // The camera is bottom-up by default, so the bytes have to reach the store in unchanged order.
  Camera().frame = PatternBytes(320 * 240 * 3);
  ASSERT_TRUE(connection.GrabFrame());
  EXPECT_EQ(Bytes(store.current), Camera().frame);
}

TEST_F(ConnectionTest, TicksGrabFromTheDriverAndRegisterTheBaseOnTheSecond) {
  ASSERT_EQ(Open(), OpenOutcome::kRunning);
  const EffectTable plain = PlainEffectTable();
  // The two ticks get frames of different values, so the 2 found in the base can only come from
  // the second tick. Both ticks repaint, but the notice is given once.
  Camera().frame.assign(320 * 240 * 3, 1);
  RunFrameTick(store, effects, calls, plain);
  Camera().frame.assign(320 * 240 * 3, 2);
  RunFrameTick(store, effects, calls, plain);
  EXPECT_EQ(calls.notices, 1);
  EXPECT_EQ(calls.repaints, 2);
  EXPECT_EQ(store.base[0], 2);
}

TEST_F(ConnectionTest, CloseStopsTheTicksLetsTheDriverGoAndReleasesTheStore) {
  ASSERT_EQ(Open(), OpenOutcome::kRunning);
  // Drops the lines of the start-up, leaving only what closing adds.
  seen.clear();
  connection.Close();
  EXPECT_EQ(seen, (SeenLog{"timer stopped"}));
  EXPECT_FALSE(Camera().connected);
  EXPECT_FALSE(store.configured());
  EXPECT_FALSE(connection.GrabFrame());
  connection.Close();  // again: nothing more
  // The count covers both calls to Close. The camera can still be read because the source shares
  // its state.
  EXPECT_EQ(Camera().disconnects, 1);
}

TEST_F(ConnectionTest, AnotherCameraOpensAfterClose) {
  ASSERT_EQ(Open(2, {0, 1}), OpenOutcome::kRunning);
  connection.Close();
  seen.clear();

  auto driver = source->DriverAt(1);
  // Open is handed a driver that is already connected and takes ownership of it; the probe, which
  // would otherwise connect it, is not used here.
  ASSERT_TRUE(driver->Connect());
  prompter.answers = {{MakeYuy2Format(640, 480), true}};
  EXPECT_EQ(connection.Open(std::move(driver), prompter), OpenOutcome::kRunning);
  EXPECT_EQ(seen, (SeenLog{"format dialog", "base prompt", "timer 250"}));
  EXPECT_EQ(store.width, 640);
  EXPECT_EQ(store.frameCounter, 0);
}

TEST_F(ConnectionTest, TheTimerRestartsWithTheCurrentInterval) {
  ASSERT_EQ(Open(), OpenOutcome::kRunning);
  // Setting the interval does not touch the running timer; the value is passed on at the next
  // start.
  connection.tickIntervalMs = 66;
  connection.StopTickTimer();
  connection.StartTickTimer();
  EXPECT_EQ(seen.back(), "timer 66");
}

}  // namespace
}  // namespace lumiflic::testing
