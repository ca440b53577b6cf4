#include "capture/camera_connection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "recording_window_system.h"
#include "support/cycle_fixture.h"

namespace lumiflic::testing {
namespace {

// The calls the view supplies to the frame cycle, here without a window.
struct ConnectionCalls final : FrameCycleCalls {
  void GrabFrame() override { lumiflic::GrabFrame(*context); }
  void NotifyBaseRegistered() override { ++notices; }
  void RepaintNow() override { ++repaints; }
  CameraContext* context = nullptr;
  int notices = 0;
  int repaints = 0;
};

const std::string kUnsupportedBox = std::string("box ") + kUnsupportedFormatMessage;
const std::string kNoDeviceBox = std::string("box ") + kNoCaptureDeviceMessage;
const std::string kBaseShotBox = std::string("info box ") + kBaseShotMessage;

VideoFormat FormatWith(uint32_t compression, uint16_t bits) {
  VideoFormat f = MakeBgr24Format(320, 240);
  f.compression = compression;
  f.bitCount = bits;
  return f;
}

class ConnectionTest : public ::testing::Test {
 protected:
  ConnectionTest() { calls.context = &context; }

  int Count(const std::string& line) const {
    return static_cast<int>(std::count(windows.log.begin(), windows.log.end(), line));
  }
  // The log from the first line equal to `from` on.
  std::vector<std::string> LogFrom(const std::string& from) const {
    auto it = std::find(windows.log.begin(), windows.log.end(), from);
    return {it, windows.log.end()};
  }

  FakeCamera camera;
  RecordingWindowSystem windows{camera};
  CameraConnection connection;
  FrameStore store;
  EffectState effects;
  ConnectionCalls calls;
  CameraContext context{connection, store, effects, windows, calls};
};

TEST_F(ConnectionTest, ProbeStopsAtTheFirstAnsweringIndexAndTheRebuildConnectsIt) {
  camera.answering = {3, 5};
  OpenCameraConnection(context);

  EXPECT_EQ(connection.driverIndex, 3);
  const std::vector<std::string> connects = windows.Lines("send 1034");
  ASSERT_EQ(connects.size(), 5u);
  EXPECT_EQ(connects[0], "send 1034 0 0");
  EXPECT_EQ(connects[1], "send 1034 1 0");
  EXPECT_EQ(connects[2], "send 1034 2 0");
  EXPECT_EQ(connects[3], "send 1034 3 0");
  EXPECT_EQ(connects[4], "send 1034 3 0") << "the rebuild connects the probed index";

  // A connection to index 0 would deliver nothing; this one delivers frames.
  camera.frame.assign(320 * 240 * 3, 0x5A);
  GrabFrame(context);
  EXPECT_EQ(store.current[0], 0x5A);
}

TEST_F(ConnectionTest, NoDriverGivesTenRequestsTheMessageAndOneCloseRequest) {
  OpenCameraConnection(context);

  std::vector<std::string> expected = {"icon 128", "create child \"Capture Window\" 0,0 0x0"};
  for (int i = 0; i < 10; ++i) expected.push_back("send 1034 " + std::to_string(i) + " 0");
  expected.push_back(kNoDeviceBox);
  expected.push_back("post close");
  EXPECT_EQ(windows.log, expected);
  EXPECT_EQ(connection.driverIndex, -1);
  EXPECT_FALSE(store.configured());
}

TEST_F(ConnectionTest, StartUpSendsItsRequestsInOrder) {
  camera.answering = {0};
  OpenCameraConnection(context);

  const std::vector<std::string> expected = {
      "icon 128",
      "create child \"Capture Window\" 0,0 0x0",
      "send 1034 0 0",
      "send 1065 0 0",
      "dialog",
      "send 1068 0 0",
      "send 1068 44 ptr",
      kBaseShotBox,
      "kill timer 1",
      "send 1029 0 0",
      "send 1035 0 0",
      "destroy",
      "create child \"\" 0,0 0x0",
      "send 1034 0 0",
      "send 1029 0 ptr",
      "move frame 100,150 client 322x267",
      "set timer 1 250",
  };
  EXPECT_EQ(windows.log, expected);
  EXPECT_TRUE(store.configured());
  EXPECT_EQ(store.width, 320);
  EXPECT_EQ(store.height, 240);
  EXPECT_EQ(effects.mode, EffectMode::kPlain);
  ASSERT_EQ(windows.callbacks.size(), 1u);
  EXPECT_EQ(windows.callbacks[0],
            reinterpret_cast<intptr_t>(static_cast<CaptureCallback*>(&context)));
}

TEST_F(ConnectionTest, ModeIsPlainAfterStartUp) {
  camera.answering = {0};
  effects.mode = EffectMode::kSway;
  OpenCameraConnection(context);
  EXPECT_EQ(effects.mode, EffectMode::kPlain);
}

TEST_F(ConnectionTest, CompressedThenYuy2OpensTheDialogTwiceWithOneMessageBetween) {
  camera.answering = {0};
  windows.dialog = {{FormatWith(MakeFourcc('M', 'J', 'P', 'G'), 24), true},
                    {MakeYuy2Format(640, 480), true}};
  OpenCameraConnection(context);

  EXPECT_EQ(Count("dialog"), 2);
  EXPECT_EQ(Count(kUnsupportedBox), 1);
  const auto first = std::find(windows.log.begin(), windows.log.end(), "dialog");
  const auto box = std::find(windows.log.begin(), windows.log.end(), kUnsupportedBox);
  const auto second = std::find(first + 1, windows.log.end(), "dialog");
  EXPECT_LT(first, box);
  EXPECT_LT(box, second);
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
  camera.answering = {0};
  windows.dialog = {{FormatWith(c.compression, c.bits), true}, {MakeBgr24Format(320, 240), true}};
  OpenCameraConnection(context);

  // Accepted: the dialog still opens once, and no message. Rejected: the message,
  // and the dialog again.
  EXPECT_EQ(Count("dialog"), c.accepted ? 1 : 2);
  EXPECT_EQ(Count(kUnsupportedBox), c.accepted ? 0 : 1);
  EXPECT_TRUE(store.configured());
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

TEST_F(ConnectionTest, CancellingOnAFormatThatCannotBeTakenEndsAsWithoutCamera) {
  camera.answering = {0};
  windows.dialog = {{FormatWith(MakeFourcc('M', 'J', 'P', 'G'), 24), false}};
  OpenCameraConnection(context);

  EXPECT_EQ(Count("dialog"), 1);
  EXPECT_EQ(Count(kUnsupportedBox), 1);
  EXPECT_EQ(windows.log.back(), "post close");
  EXPECT_TRUE(windows.Lines("set timer").empty());
  EXPECT_EQ(Count(kBaseShotBox), 0);
  EXPECT_FALSE(store.configured());
}

TEST_F(ConnectionTest, CancellingOnAnAcceptedFormatGoesOn) {
  camera.answering = {0};
  windows.dialog = {{MakeYuy2Format(320, 240), false}};
  OpenCameraConnection(context);

  EXPECT_EQ(Count(kUnsupportedBox), 0);
  EXPECT_TRUE(store.configured());
  EXPECT_EQ(windows.log.back(), "set timer 1 250");
}

TEST_F(ConnectionTest, AFormatTheStoreCannotHoldIsReportedAndEndsAsWithoutCamera) {
  camera.answering = {0};
  VideoFormat topDown = MakeBgr24Format(320, -240);
  windows.dialog = {{topDown, true}};
  OpenCameraConnection(context);

  EXPECT_EQ(Count(std::string("box ") + kFrameSizeMessage), 1);
  EXPECT_EQ(windows.log.back(), "post close");
  EXPECT_EQ(Count(kBaseShotBox), 0);
  EXPECT_TRUE(windows.Lines("set timer").empty());
  EXPECT_FALSE(store.configured());
}

TEST_F(ConnectionTest, ToggleBuildsTheSeparateWindowAndBackWithTheFullSequence) {
  camera.answering = {2};
  OpenCameraConnection(context);
  windows.log.clear();

  ToggleSeparateWindow(context);
  EXPECT_EQ(connection.separateWindow, 1);
  const std::vector<std::string> toSeparate = {
      "kill timer 1",
      "send 1029 0 0",
      "send 1035 0 0",
      "destroy",
      "create separate \"元画像\" 380,150 326x272",
      "send 1034 2 0",
      "send 1029 0 ptr",
      "show no-activate",
      "send 1077 1 0",
      "disable close",
      "move frame 100,150 client 322x267",
      "set timer 1 250",
  };
  EXPECT_EQ(windows.log, toSeparate);
  windows.log.clear();

  ToggleSeparateWindow(context);
  EXPECT_EQ(connection.separateWindow, 0);
  const std::vector<std::string> toChild = {
      "kill timer 1",
      "send 1029 0 0",
      "send 1035 0 0",
      "destroy",
      "create child \"\" 0,0 0x0",
      "send 1034 2 0",
      "send 1029 0 ptr",
      "move frame 100,150 client 322x267",
      "set timer 1 250",
  };
  EXPECT_EQ(windows.log, toChild);
  EXPECT_EQ(windows.created.at(connection.captureWindow).layout, CaptureLayout::kChild);
}

TEST_F(ConnectionTest, TheSeparateWindowShowsEveryGrabbedFrameScaled) {
  camera.answering = {0};
  camera.frame.assign(320 * 240 * 3, 7);
  OpenCameraConnection(context);
  GrabFrame(context);
  EXPECT_EQ(windows.shownFrames, 1) << "the child layout shows nothing the view would see";

  ToggleSeparateWindow(context);
  GrabFrame(context);
  EXPECT_EQ(windows.shownFrames, 2);
  EXPECT_TRUE(windows.lastShownScaled);
}

TEST_F(ConnectionTest, EveryRebuildPlacesTheFrameAtTheViewsCorner) {
  camera.answering = {0};
  OpenCameraConnection(context);
  windows.view = {130, 200, 452, 467};
  ToggleSeparateWindow(context);
  EXPECT_EQ(windows.Lines("move frame").back(), "move frame 130,200 client 322x267");
  EXPECT_EQ(windows.Lines("create separate").back(), "create separate \"元画像\" 410,200 326x272");
}

TEST_F(ConnectionTest, RequestsToAGoneWindowAreSkipped) {
  camera.answering = {0};
  camera.frame.assign(320 * 240 * 3, 9);
  OpenCameraConnection(context);
  windows.Vanish(connection.captureWindow);
  windows.log.clear();

  GrabFrame(context);
  EXPECT_TRUE(windows.log.empty());
  EXPECT_EQ(store.current[0], 0) << "no frame arrives";

  CloseCameraConnection(context);
  const std::vector<std::string> expected = {"kill timer 1", "destroy"};
  EXPECT_EQ(windows.log, expected);
}

TEST_F(ConnectionTest, AGoneProbeWindowReadsAsNoCamera) {
  windows.failCreate = true;
  camera.answering = {0};
  OpenCameraConnection(context);
  EXPECT_TRUE(windows.Lines("send").empty());
  EXPECT_EQ(Count(kNoDeviceBox), 1);
  EXPECT_EQ(windows.log.back(), "post close");
}

TEST_F(ConnectionTest, TheCallbackPassesTheBufferLengthNotTheBytesUsed) {
  camera.answering = {0};
  OpenCameraConnection(context);
  camera.frame.resize(320 * 240 * 3);
  for (size_t i = 0; i < camera.frame.size(); ++i) camera.frame[i] = static_cast<uint8_t>(i);
  camera.bytesUsed = 12;
  GrabFrame(context);
  EXPECT_EQ(0, std::memcmp(store.current.data(), camera.frame.data(), camera.frame.size()));
}

TEST_F(ConnectionTest, ATickGrabsThroughTheCaptureWindowAndRegistersTheBaseOnTheSecond) {
  camera.answering = {0};
  OpenCameraConnection(context);
  camera.frame.assign(320 * 240 * 3, 1);
  const EffectTable plain = PlainEffectTable();
  RunFrameTick(store, effects, calls, plain);
  camera.frame.assign(320 * 240 * 3, 2);
  RunFrameTick(store, effects, calls, plain);
  EXPECT_EQ(calls.notices, 1);
  EXPECT_EQ(calls.repaints, 2);
  EXPECT_EQ(store.base[0], 2);
}

TEST_F(ConnectionTest, CloseTakesEverythingDownInOrder) {
  camera.answering = {0};
  OpenCameraConnection(context);
  windows.log.clear();
  CloseCameraConnection(context);
  const std::vector<std::string> expected = {"kill timer 1", "send 1029 0 0", "send 1035 0 0",
                                             "destroy"};
  EXPECT_EQ(windows.log, expected);
  EXPECT_FALSE(store.configured());
  EXPECT_EQ(connection.captureWindow, kNoCaptureWindow);
}

TEST_F(ConnectionTest, TheTimerRunsWithTheCurrentInterval) {
  camera.answering = {0};
  OpenCameraConnection(context);
  connection.tickIntervalMs = 66;
  StopTickTimer(context);
  StartTickTimer(context);
  EXPECT_EQ(windows.log.back(), "set timer 1 66");
}

}  // namespace
}  // namespace lumiflic::testing
