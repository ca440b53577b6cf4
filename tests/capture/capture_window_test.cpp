/*
 * Sends numbered requests to a capture window core and checks the answer, the driver it holds and
 * what reaches the callback or the window. Each test sets up the fake camera first, then connects,
 * then asks, because a grab or a format query without a driver answers 0. Results are read from
 * three places: the value returned, the core's own state, and the recorder that stands for the
 * user interface.
 */
#include "capture/capture_window.h"

#include <gtest/gtest.h>

#include <cstring>

#include "recording_window_system.h"

namespace lumiflic::testing {
namespace {

struct CountingCallback final : CaptureCallback {
  intptr_t OnCaptureFrame(CaptureWindowId window, const FrameView& header) override {
    lastWindow = window;
    lastLength = header.bufferLength;
    ++calls;
    return 0;
  }
  CaptureWindowId lastWindow = 0;
  uint32_t lastLength = 0;
  int calls = 0;
};

class CaptureWindowTest : public ::testing::Test {
 protected:
  intptr_t Send(CaptureMessage m, uintptr_t w = 0, intptr_t l = 0) {
    return core.Handle({m, w, l});
  }
  // The order of these members matters: they are built from top to bottom, and both the recorder
  // and the core are given the camera. The 7 is the window id that the callback test expects back.
  FakeCamera camera;
  RecordingWindowSystem ui{camera};
  CaptureWindowCore core{7, camera, ui};
};

TEST_F(CaptureWindowTest, ConnectAnswersOnlyForADriverThatConnects) {
  camera.answering = {1};
  EXPECT_EQ(Send(CaptureMessage::kDriverConnect, 0), 0);
  EXPECT_EQ(Send(CaptureMessage::kDriverConnect, 1), 1);
  EXPECT_NE(core.driver(), nullptr);
  // Driver 1 is still held when this request is refused, so the null check that follows shows that
  // a refused index also drops the earlier driver.
  EXPECT_EQ(Send(CaptureMessage::kDriverConnect, 10), 0) << "only 0..9 are drivers";
  EXPECT_EQ(core.driver(), nullptr);
}

TEST_F(CaptureWindowTest, WithoutADriverEveryRequestThatAnswersAnswersZero) {
  EXPECT_EQ(Send(CaptureMessage::kGetVideoFormat), 0);
  EXPECT_EQ(Send(CaptureMessage::kDlgVideoFormat), 0);
  EXPECT_EQ(Send(CaptureMessage::kGrabFrame), 0);
  EXPECT_TRUE(ui.log.empty()) << "no dialog without a driver";
}

TEST_F(CaptureWindowTest, TheFormatIsReadIntoAt44BytesAtMost) {
  camera.answering = {0};
  camera.format = MakeYuy2Format(640, 480);
  Send(CaptureMessage::kDriverConnect, 0);
  // With no buffer given, the request answers the size needed.
  EXPECT_EQ(Send(CaptureMessage::kGetVideoFormat), 44);

  uint8_t record[64];
  // The filler makes a write past byte 43 visible in the loop below.
  std::memset(record, 0xEE, sizeof record);
  EXPECT_EQ(
      Send(CaptureMessage::kGetVideoFormat, sizeof record, reinterpret_cast<intptr_t>(record)), 44);
  EXPECT_EQ(0, std::memcmp(record, &camera.format, 44));
  for (size_t i = 44; i < sizeof record; ++i) EXPECT_EQ(record[i], 0xEE) << i;

  // A smaller size reads only that much.
  std::memset(record, 0xEE, sizeof record);
  EXPECT_EQ(Send(CaptureMessage::kGetVideoFormat, 8, reinterpret_cast<intptr_t>(record)), 8);
  EXPECT_EQ(record[8], 0xEE);
}

TEST_F(CaptureWindowTest, TheCallbackRunsInsideTheGrabWithTheWindowsId) {
  camera.answering = {0};
  camera.frame.assign(100, 3);
  CountingCallback callback;
  Send(CaptureMessage::kDriverConnect, 0);
  // The object is cast to its base before it becomes an integer, so that the number holds the
  // address of the CaptureCallback part, which is the type the receiver must turn it back into.
  Send(CaptureMessage::kSetCallbackFrame, 0,
       reinterpret_cast<intptr_t>(static_cast<CaptureCallback*>(&callback)));
  EXPECT_EQ(Send(CaptureMessage::kGrabFrame), 1);
  EXPECT_EQ(callback.calls, 1);
  EXPECT_EQ(callback.lastWindow, 7u);
  EXPECT_EQ(callback.lastLength, 100u);

  // A zero pointer takes the callback away.
  Send(CaptureMessage::kSetCallbackFrame, 0, 0);
  Send(CaptureMessage::kGrabFrame);
  EXPECT_EQ(callback.calls, 1) << "a removed callback is not called";
  EXPECT_EQ(ui.shownFrames, 2) << "the window still shows the frame";
}

TEST_F(CaptureWindowTest, ScaleFollowsTheRequest) {
  EXPECT_FALSE(core.scale());
  Send(CaptureMessage::kSetScale, 1);
  EXPECT_TRUE(core.scale());
  Send(CaptureMessage::kSetScale, 0);
  EXPECT_FALSE(core.scale());
}

TEST_F(CaptureWindowTest, DisconnectLetsTheDriverGo) {
  camera.answering = {0};
  Send(CaptureMessage::kDriverConnect, 0);
  Send(CaptureMessage::kDriverDisconnect);
  EXPECT_EQ(core.driver(), nullptr);
  EXPECT_EQ(Send(CaptureMessage::kGrabFrame), 0);
}

TEST(CaptureMessageTable, NamesTheRequestsByTheirNumbers) {
  EXPECT_EQ(CaptureMessageName(CaptureMessage::kGrabFrame), "WM_CAP_GRAB_FRAME");
  EXPECT_EQ(static_cast<uint32_t>(CaptureMessage::kSetCallbackFrame), 1024u + 5);
  EXPECT_EQ(static_cast<uint32_t>(CaptureMessage::kGrabFrame), 1024u + 60);
  EXPECT_EQ(std::size(kCaptureMessages), 7u);
}

}  // namespace
}  // namespace lumiflic::testing
