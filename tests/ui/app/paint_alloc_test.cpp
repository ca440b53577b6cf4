// Painting allocates nothing once the picture's size is known: the allocator is
// replaced here so that every malloc, calloc, realloc and operator new (the
// toolkit's and the graphics library's included) is counted while the picture is
// stretched into the cached bitmap.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include <wx/dcmemory.h>

#include "ui/picture_paint.h"
#include "ui/stretched_picture.h"

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
void __libc_free(void* p);
}

namespace {
// Only the test's own thread counts.
thread_local bool gCounting = false;
long gAllocations = 0;

void Count() {
  if (gCounting) ++gAllocations;
}
}  // namespace

extern "C" {
void* malloc(size_t size) {
  Count();
  return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
  Count();
  return __libc_calloc(count, size);
}
void* realloc(void* p, size_t size) {
  Count();
  return __libc_realloc(p, size);
}
void free(void* p) {
  __libc_free(p);
}
}

void* operator new(size_t size) {
  if (void* p = malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t size) {
  return operator new(size);
}
void operator delete(void* p) noexcept {
  free(p);
}
void operator delete[](void* p) noexcept {
  free(p);
}
void operator delete(void* p, size_t) noexcept {
  free(p);
}
void operator delete[](void* p, size_t) noexcept {
  free(p);
}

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
