#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <vector>

#include "ui/app/picture_paint.h"

namespace lumiflic {
namespace {

struct GeometryCase {
  uint32_t width, height;  // the camera's
  int32_t clientWidth;
  int32_t pictureWidth, pictureHeight;  // W x H as painted
  uint32_t lastColumn, lastRow;         // the last source column and row on the screen
};

// Client widths 318, 642, 1000, 1282: the main window at 320, 640 and 1280 pixels and one
// in between. The client height is what the frame is sized to for that width:
// (clientWidth - 2) * height / width + 27, of which the picture has all below row 25.
const GeometryCase kCases[] = {
    {320, 240, 318, 320, 240, 317, 238},       {320, 240, 642, 644, 483, 318, 239},
    {320, 240, 1000, 1002, 751, 319, 239},     {320, 240, 1282, 1284, 963, 319, 239},
    {640, 480, 318, 320, 240, 634, 476},       {640, 480, 642, 644, 483, 637, 478},
    {640, 480, 1000, 1002, 751, 638, 478},     {640, 480, 1282, 1284, 963, 638, 479},
    {1280, 720, 318, 320, 180, 1268, 712},     {1280, 720, 642, 644, 362, 1274, 718},
    {1280, 720, 1000, 1002, 563, 1276, 718},   {1280, 720, 1282, 1284, 722, 1277, 719},
    {1920, 1080, 318, 320, 180, 1902, 1068},   {1920, 1080, 642, 644, 362, 1911, 1077},
    {1920, 1080, 1000, 1002, 563, 1914, 1078}, {1920, 1080, 1282, 1284, 722, 1915, 1078},
    {641, 479, 318, 320, 239, 634, 474},       {641, 479, 642, 644, 481, 638, 477},
    {641, 479, 1000, 1002, 748, 639, 477},     {641, 479, 1282, 1284, 959, 639, 478},
};

TEST(PictureGeometry, TheCamerasOwnAspect) {
  for (const auto& c : kCases) {
    const PictureRect pic = PictureGeometry(c.clientWidth, c.width, c.height);
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " in " << c.clientWidth);
    EXPECT_EQ(pic, (PictureRect{0, 25, c.pictureWidth, c.pictureHeight}));
    // H = W * height / width, truncating: the shape is the camera's to within a row.
    EXPECT_LE(int64_t{pic.height} * c.width, int64_t{pic.width} * c.height);
    EXPECT_GT(int64_t{pic.height + 1} * c.width, int64_t{pic.width} * c.height);
    // A 4:3 camera is painted as it always was.
    if (c.width * 3 == c.height * 4) {
      EXPECT_EQ(pic, PictureGeometry(c.clientWidth));
    }
  }
  // No camera yet: the 4:3 shape.
  EXPECT_EQ(PictureGeometry(318, 0, 0), PictureGeometry(318));
}

// The picture as the view paints it, cut to the client area: every source column and
// row in order, none twice out of step, from the first to (nearly) the last — the whole
// picture, where the 3/4 rule showed the top 43% to 75% of a 16:9 one.
TEST(PictureGeometry, WhichSourceRowsAndColumnsReachTheScreen) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " in " << c.clientWidth);
    // Each source pixel names itself: column in the low 11 bits, row in the next 11.
    std::vector<uint8_t> source(size_t{c.width} * c.height * 3);
    for (uint32_t row = 0; row < c.height; ++row) {
      uint8_t* p = source.data() + size_t{c.height - 1 - row} * c.width * 3;  // bottom-up
      for (uint32_t col = 0; col < c.width; ++col, p += 3) {
        const uint32_t v = col | (row << 11);
        p[0] = static_cast<uint8_t>(v);  // B
        p[1] = static_cast<uint8_t>(v >> 8);
        p[2] = static_cast<uint8_t>(v >> 16);
      }
    }
    const PictureRect pic = PictureGeometry(c.clientWidth, c.width, c.height);
    const auto W = static_cast<uint32_t>(pic.width);
    const auto H = static_cast<uint32_t>(pic.height);
    std::vector<uint8_t> painted(size_t{W} * H * 4);
    std::vector<uint32_t> columns(W);
    StretchNearest(source.data(), c.width, c.height, painted.data(), W, H, columns.data());

    const int32_t clientHeight =
        static_cast<int32_t>(int64_t{c.clientWidth - 2} * c.height / c.width) + 27;
    const auto visibleRows = static_cast<uint32_t>(std::min(pic.height, clientHeight - pic.y));
    const auto visibleColumns = static_cast<uint32_t>(c.clientWidth);
    uint32_t lastRow = 0;
    uint32_t lastColumn = 0;
    for (uint32_t y = 0; y < visibleRows; ++y) {
      for (uint32_t x = 0; x < visibleColumns; ++x) {
        const uint8_t* p = painted.data() + (size_t{y} * W + x) * 4;  // B, G, R, 0
        const uint32_t v = p[0] | (p[1] << 8) | (p[2] << 16);
        const uint32_t col = v & 0x7FF;
        const uint32_t row = v >> 11;
        ASSERT_EQ(col, uint64_t{x} * c.width / W) << "at " << x << "," << y;
        ASSERT_EQ(row, uint64_t{y} * c.height / H) << "at " << x << "," << y;
        lastRow = std::max(lastRow, row);
        lastColumn = std::max(lastColumn, col);
      }
    }
    EXPECT_EQ(lastColumn, c.lastColumn);
    EXPECT_EQ(lastRow, c.lastRow);
    // Rows and columns are cut alike: what is off the screen is the two columns the
    // picture is wider than the client area, and at most as many rows.
    const uint32_t columnsOff = c.width - 1 - lastColumn;
    const uint32_t rowsOff = c.height - 1 - lastRow;
    EXPECT_LE(rowsOff, columnsOff * c.height / c.width + 2);
  }
}

// The whole picture in any window: centred, bars where the window's shape differs,
// and the 4:3 opening shape exactly as above.
TEST(FittedPicture, TheWholePictureCentredWithBars) {
  struct Case {
    const char* what;
    uint32_t width, height;
    int32_t clientWidth, clientHeight;
    PictureRect want;
  } cases[] = {
      {"4:3 at the opening shape", 320, 240, 318, 263, {0, 25, 320, 240}},
      {"4:3 at 640, opening shape", 640, 480, 638, 503, {0, 25, 640, 480}},
      {"16:9 at the opening shape", 1280, 720, 1178, 686, {1, 25, 1175, 661}},
      {"4:3 maximised, wider", 640, 480, 1366, 700, {233, 25, 900, 675}},
      {"16:9 full screen", 1280, 720, 1366, 768, {23, 25, 1320, 743}},
      {"4:3 in a taller window", 640, 480, 638, 800, {0, 173, 638, 478}},
      {"a window too small for any", 640, 480, 0, 10, {0, 25, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PictureRect pic = FittedPicture(c.clientWidth, c.clientHeight, c.width, c.height);
    EXPECT_EQ(pic, c.want);
    if (c.clientWidth == 0) continue;
    // Whole: inside the client area below the text row, bars even on both sides.
    EXPECT_GE(pic.x, 0);
    EXPECT_GE(pic.y, kPictureTop);
    const bool opening = c.width * 3 == c.height * 4 && pic == PictureGeometry(c.clientWidth);
    if (!opening) {
      EXPECT_LE(pic.x + pic.width, c.clientWidth);
      EXPECT_LE(pic.y + pic.height, c.clientHeight);
      EXPECT_LE(std::abs((c.clientWidth - pic.x - pic.width) - pic.x), 1);
    }
    // The camera's shape to within a pixel.
    EXPECT_LE(std::abs(int64_t{pic.width} * c.height - int64_t{pic.height} * c.width),
              int64_t{std::max(c.width, c.height)});
  }
  EXPECT_EQ(FittedPicture(318, 263, 0, 0), PictureGeometry(318));
}

}  // namespace
}  // namespace lumiflic
