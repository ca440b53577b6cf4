/*
 * Checks the built-in demo camera against its own scene renderer, for each pixel format it offers.
 * Frames depend on nothing but the format and a frame index kept in the source, so a test can grab
 * a frame, draw the scene for the same index and compare the two. The scene is drawn from the top
 * down while frames arrive from the bottom up, so the comparisons turn the row number round. BGR
 * must match exactly, YUY2 and MJPEG only within a tolerance, and the last test holds the faster
 * scene drawing to the full one byte for byte.
 */
#include "capture/demo_driver.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>

#include <turbojpeg.h>

#include "pipeline/yuy2.h"

namespace lumiflic {
namespace {

struct Collector final : FrameReceiver {
  void OnFrame(const FrameView& h) override {
    // The view only points at the bytes, so they are copied before the call returns.
    frame.assign(h.data, h.data + h.bufferLength);
    whole = h.whole;
  }
  std::vector<uint8_t> frame;
  bool whole = false;
};

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. A failed grab
// therefore gives an empty frame and the test goes on.
std::vector<uint8_t> Grab(CaptureDriver& d) {
  Collector c;
  EXPECT_TRUE(d.GrabFrame(c));
  EXPECT_TRUE(c.whole) << "every frame is whole";
  return c.frame;
}

class DemoFormatTest : public ::testing::TestWithParam<DriverFormat> {};

TEST_P(DemoFormatTest, FramesAreTheSameForTheSameIndexAndTheBallMoves) {
  const DriverFormat format = GetParam();
  // Two sources, because drivers of one source share its frame index and would take turns instead
  // of both giving frame i.
  DemoDriverSource a(format);
  DemoDriverSource b(format);
  auto da = a.DriverAt(0);
  auto db = b.DriverAt(0);
  ASSERT_TRUE(da->Connect());
  ASSERT_TRUE(db->Connect());
  std::vector<uint8_t> previous;
  for (int i = 0; i < 5; ++i) {
    const auto fa = Grab(*da);
    EXPECT_EQ(fa, Grab(*db)) << "frame " << i;
    if (i > 0) {
      EXPECT_NE(fa, previous) << "frame " << i;
    }
    previous = fa;
  }
  const VideoFormat record = da->CurrentFormat();
  EXPECT_TRUE(IsAcceptedFormat(record));
  EXPECT_EQ(previous.size(), size_t{record.bytesPerRow} * format.height);
}

INSTANTIATE_TEST_SUITE_P(Every, DemoFormatTest, ::testing::ValuesIn(DemoFormats()));

TEST(DemoCamera, OffersEachFormatAtThreeSizesAndEveryOneCanBeTaken) {
  std::map<uint32_t, int> sizes;
  for (const DriverFormat& f : DemoFormats()) {
    const VideoFormat v = DemoVideoFormat(f);
    EXPECT_TRUE(IsAcceptedFormat(v)) << f.description;
    EXPECT_EQ(v.width, static_cast<int32_t>(f.width));
    // A positive height marks rows stored from the bottom up.
    EXPECT_EQ(v.height, static_cast<int32_t>(f.height)) << "bottom-up records";
    ++sizes[f.pixelFormat];
  }
  EXPECT_EQ(sizes, (std::map<uint32_t, int>{{kFourccYuyv, 3}, {kFourccBgr3, 3}, {kFourccMjpg, 3}}));
  EXPECT_EQ(DemoVideoFormat({kFourccMjpg, 1280, 720, false, ""}).layout, PixelLayout::kBgr24)
      << "MJPEG arrives decoded";
}

TEST(DemoCamera, BgrFramesAreTheSceneBottomUp) {
  DemoDriverSource source({kFourccBgr3, 320, 240, false, ""});
  auto d = source.DriverAt(0);
  d->Connect();
  // The first grab uses up index 0, so the frame compared below is index 1, as is the scene drawn
  // for it.
  Grab(*d);
  const auto frame = Grab(*d);
  std::vector<uint8_t> scene;
  RenderDemoScene(320, 240, 1, scene);
  for (int y = 0; y < 240; ++y) {
    // A row is 320 * 3 = 960 bytes. Scene row 0, the top, is the last row of the frame, at 239 *
    // 960.
    ASSERT_EQ(0, std::memcmp(frame.data() + (239 - y) * 960, scene.data() + y * 960, 960)) << y;
  }
}

TEST(DemoCamera, Yuy2FramesConvertBackToTheSceneWhereItIsFlat) {
  DemoDriverSource source({kFourccYuyv, 640, 480, false, ""});
  auto d = source.DriverAt(0);
  d->Connect();
  const auto frame = Grab(*d);
  std::vector<uint8_t> bgr(640 * 480 * 3);
  ConvertYuy2ToBgr(frame.data(), bgr.data(), 640, 480);
  std::vector<uint8_t> scene;
  RenderDemoScene(640, 480, 0, scene);
  // The middle of each colour bar, well away from the ball and the bar edges.
  for (int bar = 0; bar < 8; ++bar) {
    // Eight bars over 640 pixels are 80 wide each, so the middles lie at 40, 120 and so on up to
    // 600. In YUY2 two neighbouring pixels share their colour values, so only flat areas can be
    // expected to come back.
    const int x = bar * 80 + 40;
    const int y = 20;
    for (int c = 0; c < 3; ++c) {
      // The converted picture is still bottom-up: picture row 20 is stored as row 459.
      const int got = bgr[((479 - y) * 640 + x) * 3 + c];
      const int want = scene[(y * 640 + x) * 3 + c];
      // Allows for rounding on the way to YUY2 and back.
      EXPECT_LE(std::abs(got - want), 2) << "bar " << bar << " channel " << c;
    }
  }
}

// The frames are real JPEG, decoded as a webcam's: close to the scene everywhere,
// though not equal to it.
TEST(DemoCamera, MjpegFramesAreTheSceneThroughJpeg) {
  DemoDriverSource source({kFourccMjpg, 1280, 720, false, ""});
  auto d = source.DriverAt(0);
  d->Connect();
  const auto frame = Grab(*d);
  std::vector<uint8_t> scene;
  RenderDemoScene(1280, 720, 0, scene);
  ASSERT_EQ(frame.size(), scene.size());
  uint64_t error = 0;
  bool equal = true;
  for (int y = 0; y < 720; ++y) {
    const uint8_t* got = frame.data() + size_t(719 - y) * 3840;
    const uint8_t* want = scene.data() + size_t(y) * 3840;
    for (int i = 0; i < 3840; ++i) {
      error += std::abs(got[i] - want[i]);
      equal = equal && got[i] == want[i];
    }
  }
  EXPECT_FALSE(equal) << "compressed, not copied";
  // The picture has 2764800 bytes, so the summed error must stay below four times that, 11059200.
  EXPECT_LT(error / scene.size(), 4u) << "mean error per byte";

  // What was sent: a JPEG of the frame's size in 4:2:2, as webcams send.
  DemoJpeg jpeg;
  std::vector<uint8_t> sent;
  const size_t bytes = jpeg.Encode(scene.data(), 1280, 720, sent);
  ASSERT_GT(bytes, 4u);
  EXPECT_LT(bytes, scene.size() / 4) << "compressed";
  tjhandle h = tjInitDecompress();
  int w = 0, ht = 0, sub = -1, cs = -1;
  ASSERT_EQ(tjDecompressHeader3(h, sent.data(), bytes, &w, &ht, &sub, &cs), 0);
  tjDestroy(h);
  EXPECT_EQ(w, 1280);
  EXPECT_EQ(ht, 720);
  EXPECT_EQ(sub, TJSAMP_422);
  std::vector<uint8_t> decoded;
  // Decoding has to fail when the size asked for is not that of the JPEG, and when only its first
  // two bytes are given.
  EXPECT_FALSE(jpeg.Decode(sent.data(), bytes, 640, 480, decoded)) << "another size";
  EXPECT_FALSE(jpeg.Decode(sent.data(), 2, 1280, 720, decoded)) << "cut short";
}

TEST(DemoCamera, TheSceneHasEveryBandAndTheBallMovesOverIt) {
  std::vector<uint8_t> f0, f9;
  RenderDemoScene(320, 240, 0, f0);
  RenderDemoScene(320, 240, 9, f9);
  size_t changed = 0;
  // Counts differing bytes, not pixels. The lower bound of 3000 equals 1000 pixels with all three
  // channels changed, the upper one is a quarter of 230400, or 57600.
  for (size_t i = 0; i < f0.size(); ++i) changed += f0[i] != f9[i];
  EXPECT_GT(changed, 3000u) << "a moving object for the invisible man and the afterimage";
  EXPECT_LT(changed, f0.size() / 4) << "the background stays";
  // White bar top left, black bar top right.
  EXPECT_EQ(f9[(2 * 320 + 10) * 3], 255);
  EXPECT_EQ(f9[(2 * 320 + 310) * 3], 0);
}

TEST(DemoCamera, FormatAndFrameCountOutliveAConnection) {
  DemoDriverSource source;
  auto first = source.DriverAt(0);
  first->Connect();
  ASSERT_TRUE(first->SetFormat({kFourccBgr3, 640, 480, false, ""}));
  Grab(*first);
  first->Disconnect();
  // The driver is destroyed as well as disconnected, so the format and the index found afterwards
  // can only have been kept by the source.
  first.reset();

  auto again = source.DriverAt(0);
  again->Connect();
  EXPECT_EQ(again->CurrentDriverFormat().pixelFormat, kFourccBgr3);
  EXPECT_EQ(again->CurrentFormat().width, 640);
  EXPECT_EQ(source.state().frameIndex, 1u);
  Grab(*again);
  EXPECT_EQ(source.state().frameIndex, 2u);
}

TEST(DemoCamera, AnswersAtIndexZeroOnlyAndRefusesUnknownFormats) {
  DemoDriverSource source;
  EXPECT_NE(source.DriverAt(0), nullptr);
  for (int i = 1; i < 10; ++i) EXPECT_EQ(source.DriverAt(i), nullptr);
  auto d = source.DriverAt(0);
  // The pixel format is one on offer but the size is not. The refusal must leave the earlier
  // format in place.
  EXPECT_FALSE(d->SetFormat({kFourccYuyv, 333, 222, false, ""}));
  EXPECT_EQ(d->CurrentDriverFormat().width, 320u);
  Collector c;
  EXPECT_FALSE(d->GrabFrame(c)) << "not connected";
}

}  // namespace
}  // namespace lumiflic

namespace lumiflic {
namespace {

// The scene drawn once and the ball per frame gives every frame's bytes as drawing
// all of it does: both formats, odd sizes, the ball at the edges, format changes.
TEST(DemoScene, FramesEqualTheWholeDrawing) {
  // The 64 x 48 YUY2 format comes back at the end, after the tiny 3 x 2 one, so whatever the scene
  // keeps has to be renewed when the format shrinks and when it grows again.
  const DriverFormat formats[] = {
      {kFourccYuyv, 64, 48, false, ""}, {kFourccBgr3, 64, 48, false, ""},
      {kFourccYuyv, 33, 17, false, ""}, {kFourccBgr3, 33, 17, false, ""},
      {kFourccYuyv, 3, 2, false, ""},   {kFourccYuyv, 64, 48, false, ""},
  };
  // One scene serves all the formats, and so does the output buffer, so leftovers from an earlier
  // frame or size would show up as a difference.
  DemoScene scene;
  std::vector<uint8_t> fast, whole, scratch;
  for (const DriverFormat& f : formats) {
    // The index runs 0, 1, 3, 4, 6, 7 and so on, mixing single steps with skipped frames, so the
    // old ball must be wiped wherever it was last drawn.
    for (uint32_t i = 0; i < 90; i += 1 + i % 3) {
      scene.Render(f, i, fast);
      RenderDemoFrame(f, i, whole, scratch);
      ASSERT_EQ(fast, whole) << f.width << "x" << f.height << " frame " << i;
    }
  }
}

}  // namespace
}  // namespace lumiflic
