#include "ui/app/mirror.h"

#include <gtest/gtest.h>

#include <vector>

namespace lumiflic {
namespace {

TEST(Mirror, RowsReverseWholePixelsAndTwiceIsTheSame) {
  // Widths 1 (nothing moves), 2, 3 (the middle stays) and 4.
  for (uint32_t w : {1u, 2u, 3u, 4u}) {
    std::vector<uint8_t> picture(size_t{w} * 2 * 3);
    for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint8_t>(i);
    const std::vector<uint8_t> before = picture;
    MirrorRows(picture.data(), w, 2);
    for (uint32_t y = 0; y < 2; ++y) {
      for (uint32_t x = 0; x < w; ++x) {
        for (int c = 0; c < 3; ++c) {
          EXPECT_EQ(picture[(y * w + x) * 3 + c], before[(y * w + (w - 1 - x)) * 3 + c])
              << w << " " << x << "," << y;
        }
      }
    }
    MirrorRows(picture.data(), w, 2);
    EXPECT_EQ(picture, before);
  }
}

TEST(Mirror, ARegionDrawnOnTheMirroredPictureIsTheCamerasMirrored) {
  struct Case {
    Region drawn, camera;
  } cases[] = {
      {{0, 0, 319, 239}, {0, 0, 319, 239}},    // the whole picture
      {{0, 0, 159, 239}, {160, 0, 319, 239}},  // the left half shown is the right half seen
      {{10, 20, 30, 40}, {289, 20, 309, 40}},
      {{0, 0, 320, 240}, {0, 0, 319, 240}},  // a right edge at the width itself
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MirrorRegion(c.drawn, 320), c.camera);
    if (c.drawn.right < 320) {
      EXPECT_EQ(MirrorRegion(MirrorRegion(c.drawn, 320), 320), c.drawn);
    }
  }
}

// Before the outputs the picture is mirrored, after them as it was for the history.
TEST(Mirror, TheOutputsStagesMirrorAndTurnBack) {
  FrameStore store;
  ASSERT_EQ(ConfigureFrameStore(store, MakeBgr24Format(4, 2)), ConfigureResult::kOk);
  for (size_t i = 0; i < store.PictureBytes(); ++i) store.output.data()[i] = uint8_t(i);
  const std::vector<uint8_t> before(store.output.data(),
                                    store.output.data() + store.PictureBytes());
  bool on = true;
  MirrorOutputsStage forOutputs(store, on), back(store, on);
  forOutputs.AfterTick(store, {});
  EXPECT_EQ(store.output.data()[0], before[9]) << "the last pixel first";
  back.AfterTick(store, {});
  EXPECT_EQ(std::vector<uint8_t>(store.output.data(), store.output.data() + store.PictureBytes()),
            before);
  on = false;
  forOutputs.AfterTick(store, {});
  EXPECT_EQ(store.output.data()[0], before[0]) << "off: untouched";
}

}  // namespace
}  // namespace lumiflic
