#include "capture/camera_connection.h"

#include <gtest/gtest.h>

#include <cstring>

#include "connection_fakes.h"
#include "support/cycle_fixture.h"

namespace lumiflic::testing {
namespace {

// The frame cycle's calls as the view makes them, without a window.
struct ConnectionCalls final : FrameCycleCalls {
  void GrabFrame() override { connection->GrabFrame(); }
  void NotifyBaseRegistered() override { ++notices; }
  void RepaintNow() override { ++repaints; }
  CameraConnection* connection = nullptr;
  int notices = 0;
  int repaints = 0;
};

VideoFormat FormatWith(uint32_t compression, uint16_t bits) {
  VideoFormat f = MakeBgr24Format(320, 240);
  f.compression = compression;
  f.bitCount = bits;
  return f;
}

class ConnectionTest : public ::testing::Test {
 protected:
  ConnectionTest() { calls.connection = &connection; }

  OpenOutcome Open(int count = 1, std::set<int> answering = {0}) {
    source = std::make_unique<FakeSource>(count, std::move(answering));
    return connection.OpenFirstCamera(*source, prompter);
  }
  FakeCameraState& Camera(int index = 0) { return *source->cameras[static_cast<size_t>(index)]; }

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
  effects.mode = EffectMode::kNegative;
  EXPECT_EQ(Open(), OpenOutcome::kRunning);

  EXPECT_EQ(seen, (SeenLog{"format dialog", "base prompt", "timer 250"}));
  EXPECT_EQ(store.width, 320);
  EXPECT_EQ(store.height, 240);
  EXPECT_EQ(effects.mode, EffectMode::kPlain);
  EXPECT_TRUE(connection.IsOpen());
}

TEST_F(ConnectionTest, ProbeTakesTheFirstDriverThatAnswers) {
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
  EXPECT_EQ(source->asked.size(), 16u) << "every driver, then the one past the end";
}

TEST_F(ConnectionTest, NoCameraAsksNothingAndStartsNoTimer) {
  EXPECT_EQ(Open(10, {}), OpenOutcome::kNoCamera);
  EXPECT_TRUE(seen.empty());
  EXPECT_FALSE(store.configured());
  EXPECT_FALSE(connection.IsOpen());
  connection.StartTickTimer();
  EXPECT_FALSE(timer.running) << "the settings dialogs restart no timer without a camera";
}

TEST_F(ConnectionTest, AnUnsupportedFormatIsToldBetweenTwoDialogs) {
  prompter.answers = {{FormatWith(MakeFourcc('M', 'J', 'P', 'G'), 24), true},
                      {MakeYuy2Format(640, 480), true}};
  EXPECT_EQ(Open(), OpenOutcome::kRunning);

  EXPECT_EQ(seen, (SeenLog{"format dialog", "unsupported box", "format dialog", "base prompt",
                           "timer 250"}));
  EXPECT_EQ(store.captureFormat.compression, kFourccYuy2);
  EXPECT_EQ(store.width, 640);
  EXPECT_FALSE(store.staging.empty());
}

struct FormatCase {
  const char* name;
  uint32_t compression;
  uint16_t bits;
  bool accepted;
};

class NegotiationTest : public ConnectionTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(NegotiationTest, AcceptsOnlyRgb24AndYuy2With16Bits) {
  const FormatCase& c = GetParam();
  prompter.answers = {{FormatWith(c.compression, c.bits), true}, {MakeBgr24Format(320, 240), true}};
  EXPECT_EQ(Open(), OpenOutcome::kRunning);

  // Accepted: the dialog still opens once, and no box. Rejected: the box, and the
  // dialog again.
  EXPECT_EQ(CountIn(seen, "format dialog"), c.accepted ? 1 : 2);
  EXPECT_EQ(CountIn(seen, "unsupported box"), c.accepted ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, NegotiationTest,
    ::testing::Values(FormatCase{"Rgb24", kCompressionRgb, 24, true},
                      FormatCase{"Yuy2With16", kFourccYuy2, 16, true},
                      FormatCase{"RgbWith16", kCompressionRgb, 16, false},
                      FormatCase{"RgbWith32", kCompressionRgb, 32, false},
                      FormatCase{"Yuy2With24", kFourccYuy2, 24, false},
                      FormatCase{"Yuy2With12", kFourccYuy2, 12, false},
                      FormatCase{"Mjpg", MakeFourcc('M', 'J', 'P', 'G'), 24, false},
                      FormatCase{"Nv12", MakeFourcc('N', 'V', '1', '2'), 12, false}),
    [](const auto& info) { return std::string(info.param.name); });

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

  EXPECT_EQ(seen, c.seen);
  EXPECT_FALSE(store.configured());
  EXPECT_FALSE(timer.running);
  EXPECT_FALSE(connection.IsOpen());
  EXPECT_FALSE(Camera().connected);
}

INSTANTIATE_TEST_SUITE_P(Ends, EndedStartUpTest,
                         ::testing::Values(EndCase{"CancelledOnMjpg",
                                                   FormatWith(MakeFourcc('M', 'J', 'P', 'G'), 24),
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
    ASSERT_EQ(0, std::memcmp(store.Row(store.current, y), Camera().frame.data() + y * 960, 960))
        << "picture row " << y;
  }
}

TEST_F(ConnectionTest, TheFrameArrivesWithTheBufferLengthNotTheBytesUsed) {
  ASSERT_EQ(Open(), OpenOutcome::kRunning);
  Camera().frame = PatternBytes(320 * 240 * 3);
  Camera().bytesUsed = 12;
  ASSERT_TRUE(connection.GrabFrame());
  EXPECT_EQ(Bytes(store.current), Camera().frame);
}

TEST_F(ConnectionTest, TicksGrabFromTheDriverAndRegisterTheBaseOnTheSecond) {
  ASSERT_EQ(Open(), OpenOutcome::kRunning);
  const EffectTable plain = PlainEffectTable();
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
  seen.clear();
  connection.Close();
  EXPECT_EQ(seen, (SeenLog{"timer stopped"}));
  EXPECT_FALSE(Camera().connected);
  EXPECT_FALSE(store.configured());
  EXPECT_FALSE(connection.GrabFrame());
  connection.Close();  // again: nothing more
  EXPECT_EQ(Camera().disconnects, 1);
}

TEST_F(ConnectionTest, AnotherCameraOpensAfterClose) {
  ASSERT_EQ(Open(2, {0, 1}), OpenOutcome::kRunning);
  connection.Close();
  seen.clear();

  auto driver = source->DriverAt(1);
  ASSERT_TRUE(driver->Connect());
  prompter.answers = {{MakeYuy2Format(640, 480), true}};
  EXPECT_EQ(connection.Open(std::move(driver), prompter), OpenOutcome::kRunning);
  EXPECT_EQ(seen, (SeenLog{"format dialog", "base prompt", "timer 250"}));
  EXPECT_EQ(store.width, 640);
  EXPECT_EQ(store.frameCounter, 0);
}

TEST_F(ConnectionTest, TheTimerRestartsWithTheCurrentInterval) {
  ASSERT_EQ(Open(), OpenOutcome::kRunning);
  connection.tickIntervalMs = 66;
  connection.StopTickTimer();
  connection.StartTickTimer();
  EXPECT_EQ(seen.back(), "timer 66");
}

}  // namespace
}  // namespace lumiflic::testing
