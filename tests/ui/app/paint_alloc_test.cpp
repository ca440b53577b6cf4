// Painting allocates nothing once the picture's size is known: the allocator is
// replaced (support/counting_allocator.h) so that every malloc, calloc, realloc and
// operator new (the toolkit's and the graphics library's included) is counted while
// the picture is stretched into the cached bitmap.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include <wx/dcmemory.h>

#include "support/counting_allocator.h"
#include "ui/app/picture_paint.h"
#include "ui/app/stretched_picture.h"

namespace lumiflic {
namespace {

TEST(PaintAllocations, StretchingIntoTheCachedBitmapAllocatesNothing) {
  for (auto [w, h] : {std::pair{640u, 480u}, std::pair{1280u, 720u}}) {
    std::vector<uint8_t> picture(size_t{w} * h * 3, 0x40);
    const PictureRect rect = PictureGeometry(static_cast<int32_t>(w) + 2);
    StretchedPicture stretched;
    stretched.Render(picture.data(), w, h, rect.width, rect.height);  // sizes the bitmap

    gAllocations = 0;
    gCounting = true;
    for (int paint = 0; paint < 10; ++paint) {
      picture[0] = static_cast<uint8_t>(paint);
      stretched.Render(picture.data(), w, h, rect.width, rect.height);
    }
    gCounting = false;
    EXPECT_EQ(gAllocations, 0) << w << "x" << h;
  }
}

TEST(PaintAllocations, TheBitmapShowsThePicture) {
  // Picture row 0 (the buffer's last row) red, the rest blue.
  const uint32_t w = 4, h = 3;
  std::vector<uint8_t> picture(size_t{w} * h * 3);
  for (uint32_t i = 0; i < w * h; ++i) {
    const bool top = i >= (h - 1) * w;
    picture[i * 3 + 0] = top ? 0 : 255;
    picture[i * 3 + 2] = top ? 255 : 0;
  }
  StretchedPicture stretched;
  const wxBitmap& bitmap = stretched.Render(picture.data(), w, h, 8, 6);
  ASSERT_TRUE(bitmap.IsOk());
  const wxImage image = bitmap.ConvertToImage();
  EXPECT_EQ(image.GetRed(0, 0), 255);
  EXPECT_EQ(image.GetBlue(0, 0), 0);
  EXPECT_EQ(image.GetRed(7, 1), 255);
  EXPECT_EQ(image.GetBlue(7, 2), 255);
  EXPECT_EQ(image.GetRed(3, 5), 0);
}

}  // namespace
}  // namespace lumiflic
