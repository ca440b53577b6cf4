// Painting allocates nothing once the picture's size is known: the allocator is
// replaced (support/counting_allocator.h) so that every malloc, calloc, realloc and
// operator new (the toolkit's and the graphics library's included) is counted while
// the picture is stretched into the cached image and painted into a window.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include <wx/dcclient.h>
#include <wx/frame.h>
#include <wx/utils.h>

#include "support/counting_allocator.h"
#include "ui/app/picture_paint.h"
#include "ui/app/stretched_picture.h"

namespace lumiflic {
namespace {

TEST(PaintAllocations, StretchingIntoTheCachedImageAllocatesNothing) {
  for (auto [w, h] : {std::pair{640u, 480u}, std::pair{1280u, 720u}}) {
    std::vector<uint8_t> picture(size_t{w} * h * 3, 0x40);
    const PictureRect rect = PictureGeometry(static_cast<int32_t>(w) - 2, w, h);
    StretchedPicture stretched;
    ASSERT_TRUE(stretched.Render(picture.data(), w, h, rect.width, rect.height));  // sizes it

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

// The whole paint into a shown window, through its own cairo context, as the view
// paints: the image is made like the window's surface once, then only written and
// painted.
TEST(PaintAllocations, PaintingIntoTheWindowAllocatesNothing) {
  auto* frame = new wxFrame(nullptr, wxID_ANY, "paint", wxDefaultPosition, wxSize(700, 560));
  frame->Show();
  wxYield();
  const uint32_t w = 640, h = 480;
  std::vector<uint8_t> picture(size_t{w} * h * 3, 0x40);
  StretchedPicture stretched;
  {
    wxClientDC dc(frame);
    ASSERT_TRUE(stretched.Paint(dc, picture.data(), w, h, 0, 0, 642, 481));
    long allocations = 0;
    for (int paint = 0; paint < 10; ++paint) {
      // As from the event loop, which reads the X server's answers between paints.
      wxMilliSleep(5);
      wxYield();
      picture[0] = static_cast<uint8_t>(paint);
      allocations +=
          CountAllocations([&] { stretched.Paint(dc, picture.data(), w, h, 0, 0, 642, 481); });
    }
    EXPECT_EQ(allocations, 0);
  }
  frame->Destroy();
  wxYield();
}

TEST(PaintAllocations, TheImageShowsThePicture) {
  // Picture row 0 (the buffer's last row) red, the rest blue.
  const uint32_t w = 4, h = 3;
  std::vector<uint8_t> picture(size_t{w} * h * 3);
  for (uint32_t i = 0; i < w * h; ++i) {
    const bool top = i >= (h - 1) * w;
    picture[i * 3 + 0] = top ? 0 : 255;
    picture[i * 3 + 2] = top ? 255 : 0;
  }
  StretchedPicture stretched;
  ASSERT_TRUE(stretched.Render(picture.data(), w, h, 8, 6));
  const uint8_t* pixels = stretched.Pixels();
  ASSERT_NE(pixels, nullptr);
  const auto at = [&](int x, int y) { return pixels + y * stretched.Stride() + x * 4; };
  EXPECT_EQ(at(0, 0)[2], 255);  // B, G, R, 0
  EXPECT_EQ(at(0, 0)[0], 0);
  EXPECT_EQ(at(7, 1)[2], 255);
  EXPECT_EQ(at(7, 2)[0], 255);
  EXPECT_EQ(at(3, 5)[2], 0);
  EXPECT_FALSE(stretched.Render(picture.data(), w, h, 0, 6));
}

}  // namespace
}  // namespace lumiflic
