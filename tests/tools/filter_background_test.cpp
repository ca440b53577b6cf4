/*
 * Runs the frame filter inside the test process over a small generated clip and checks what the
 * background option makes of the last picture. The clip goes in through a temporary file, and the
 * pictures and messages come back through two more. The wall frames have to come before the
 * person, because the base is registered from them. Picture files for the replace choice are
 * generated in a scratch directory that lives as long as one test.
 */
#include <gtest/gtest.h>
#include <png.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/filter_options.h"

namespace lumiflic::filter {
namespace {

constexpr int kW = 64, kH = 48;

// One top-down bgr24 frame: a flat wall, and with `person` a shirt-coloured block
// reaching the bottom edge.
std::vector<uint8_t> Frame(bool person) {
  std::vector<uint8_t> f(size_t(kW) * kH * 3);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      uint8_t* p = &f[(size_t(y) * kW + x) * 3];
      // The block covers columns 20 to 43 and rows 16 to 47. The tests sample the person at (32,
      // 40), at least 11 pixels from its sides, and the wall between (3, 3) and (5, 4), 12 rows
      // above it; moving the block means moving those points.
      const bool shirt = person && x >= 20 && x < 44 && y >= 16;
      // The wall carries one-pixel stripes, as text would.
      const uint8_t wall = ((x + y) & 1) != 0 ? 90 : 190;
      p[0] = shirt ? 60 : wall, p[1] = shirt ? 80 : wall, p[2] = shirt ? 200 : wall;
    }
  }
  return f;
}

// Two empty frames (the base is registered from the second), then the person.
std::vector<uint8_t> Clip() {
  std::vector<uint8_t> clip;
  for (bool person : {false, false, true}) {
    const auto f = Frame(person);
    clip.insert(clip.end(), f.begin(), f.end());
  }
  return clip;
}

struct FilterRun {
  int status = 0;
  std::vector<uint8_t> out;
  std::string err;
};

FilterRun Filter(const std::vector<std::string>& extra) {
  std::vector<std::string> args = {"--size", std::to_string(kW) + "x" + std::to_string(kH)};
  args.insert(args.end(), extra.begin(), extra.end());
  Options options;
  // Refused options give status 2 without a run, the same status the filter returns for a picture
  // file it cannot use.
  if (auto e = ParseOptions(args, options)) return {2, {}, *e};
  std::FILE* in = std::tmpfile();
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  const auto clip = Clip();
  std::fwrite(clip.data(), 1, clip.size(), in);
  // The filter reads the bare descriptor, so the clip must leave the stdio buffer and the offset
  // must return to 0; rewind does both.
  std::rewind(in);
  FilterRun r;
  // The typed null pointer selects the overload that takes a parsed script and says there is none.
  r.status = RunFilter(options, static_cast<const std::vector<Event>*>(nullptr), fileno(in),
                       fileno(out), err);
  for (std::FILE* f : {out, err}) {
    std::rewind(f);
    std::string text;
    int c;
    while ((c = std::fgetc(f)) != EOF) text.push_back(char(c));
    if (f == out) r.out.assign(text.begin(), text.end());
    if (f == err) r.err = text;
    std::fclose(f);
  }
  std::fclose(in);
  return r;
}

// Pixel (x, y) of the last picture written.
const uint8_t* LastPicture(const FilterRun& r, int x, int y) {
  // Skips two pictures of 9216 bytes, so (32, 40) starts at byte 18432 + 7776 = 26208. The output
  // must hold three pictures for this to stay in range.
  return &r.out[size_t(2) * kW * kH * 3 + (size_t(y) * kW + x) * 3];
}

class TempDir {
 public:
  TempDir() {
    char name[] = "/tmp/lumiflic-bg-XXXXXX";
    dir_ = mkdtemp(name);
  }
  ~TempDir() { std::filesystem::remove_all(dir_); }
  std::string operator/(const std::string& file) const { return (dir_ / file).string(); }

 private:
  std::filesystem::path dir_;
};

// A picture of w x h in one colour (B,G,R) as a PNG file.
void WritePng(const std::string& path, uint32_t w, uint32_t h, const uint8_t bgr[3]) {
  std::vector<uint8_t> pixels(size_t(w) * h * 3);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = bgr[i % 3];
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = w;
  image.height = h;
  image.format = PNG_FORMAT_BGR;
  // An assertion in a void helper returns from the helper only, not from the test. The row stride
  // of 0 means rows packed without padding.
  ASSERT_NE(png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr), 0);
}

void WriteJpeg(const std::string& path, int w, int h, const uint8_t bgr[3]) {
  std::vector<uint8_t> pixels(size_t(w) * h * 3);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = bgr[i % 3];
  tjhandle tj = tjInitCompress();
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  // Given a null buffer and no flags, the library allocates the output itself, which is why tjFree
  // releases it.
  ASSERT_EQ(tjCompress2(tj, pixels.data(), w, w * 3, h, TJPF_BGR, &jpeg, &size, TJSAMP_444, 95, 0),
            0);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(jpeg, 1, size, f);
  std::fclose(f);
  tjFree(jpeg);
  tjDestroy(tj);
}

void WriteText(const std::string& path, const std::string& text) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

TEST(FilterBackground, Choices) {
  struct Case {
    std::vector<std::string> args;
    BackgroundChoice choice;
    const char* picture;
  };
  // Only the '=' right after replace separates the file name, so x=y.jpg arrives whole.
  const Case cases[] = {
      {{}, BackgroundChoice::kAsIs, ""},
      {{"--background", "as-is"}, BackgroundChoice::kAsIs, ""},
      {{"--background", "blur"}, BackgroundChoice::kBlur, ""},
      {{"--background", "replace"}, BackgroundChoice::kReplace, ""},
      {{"--background", "replace=/tmp/a b.png"}, BackgroundChoice::kReplace, "/tmp/a b.png"},
      {{"--background=replace=x=y.jpg"}, BackgroundChoice::kReplace, "x=y.jpg"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--size", "8x8"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Options o;
    ASSERT_FALSE(ParseOptions(args, o));
    EXPECT_EQ(o.background, c.choice);
    EXPECT_EQ(o.backgroundPicture, c.picture);
  }
  // Only replace takes a file, and an empty name is refused rather than read as a wish for the
  // built-in backdrop.
  for (const char* bad : {"blurry", "blur=x.png", "replace=", ""}) {
    Options o;
    const auto error = ParseOptions({"--size", "8x8", "--background", bad}, o);
    ASSERT_TRUE(error) << bad;
    EXPECT_NE(error->find("--background '" + std::string(bad) + "'"), std::string::npos) << *error;
  }
}

TEST(FilterBackground, BlurKeepsThePersonAndWipesOutTheStripes) {
  const FilterRun r = Filter({"--background", "blur"});
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(r.out.size(), Clip().size());
  // The person must come through exactly; blur spilling this far into the block would change the
  // values.
  const uint8_t* person = LastPicture(r, 32, 40);
  EXPECT_TRUE(person[0] == 60 && person[1] == 80 && person[2] == 200);
  // Neighbouring stripes 100 levels apart end up within a few of each other.
  EXPECT_NEAR(LastPicture(r, 4, 4)[1], LastPicture(r, 5, 4)[1], 8);
  // As is, the same run passes every frame through.
  const FilterRun plain = Filter({"--background", "as-is"});
  EXPECT_EQ(plain.out, Clip());
}

TEST(FilterBackground, ReplaceShowsThePictureFileBehindThePerson) {
  TempDir dir;
  const uint8_t teal[3] = {160, 150, 20};
  // One file is larger than the 64x48 frame and the other smaller. A single colour gives the same
  // expected value however the picture is scaled or cropped.
  WritePng(dir / "teal.png", 320, 200, teal);
  WriteJpeg(dir / "teal.jpg", 30, 20, teal);
  for (const char* file : {"teal.png", "teal.jpg"}) {
    const FilterRun r = Filter({"--background", "replace=" + dir / file});
    ASSERT_EQ(r.status, 0) << r.err;
    const uint8_t* wall = LastPicture(r, 3, 3);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(wall[c], teal[c], 3) << file;
    const uint8_t* person = LastPicture(r, 32, 40);
    EXPECT_TRUE(person[0] == 60 && person[1] == 80 && person[2] == 200) << file;
  }
  // Without a file, the built-in backdrop: neither the wall's stripes nor black.
  const FilterRun r = Filter({"--background", "replace"});
  ASSERT_EQ(r.status, 0) << r.err;
  // In the clip these pixels are 190 and 90, so a difference within 2 rules out the wall.
  EXPECT_NEAR(LastPicture(r, 4, 4)[1], LastPicture(r, 5, 4)[1], 2);
  EXPECT_GT(LastPicture(r, 4, 4)[1], 100);
}

TEST(FilterBackground, UnusablePictureFileExitsTwoWithTheReasonBeforeAnyOutput) {
  TempDir dir;
  const uint8_t grey[3] = {128, 128, 128};
  // 20000x1 is far below 40 megapixels, so the limit on the side alone must refuse it.
  WritePng(dir / "wide.png", 20000, 1, grey);
  WriteText(dir / "notes.png", "shopping list: milk, bread\n");
  // The leading JPEG marker bytes get this file as far as decoding, where it fails. The text in
  // notes.png is turned away earlier: the contents decide, not the extension.
  WriteText(dir / "broken.jpg", std::string("\xFF\xD8\xFF\xE0", 4) + "not really a JPEG");
  WriteText(dir / "empty.jpg", "");
  struct Case {
    std::string file;
    const char* says;
  };
  const Case cases[] = {
      {dir / "missing.jpg", "cannot read the picture: No such file or directory"},
      {dir / "", "cannot read the picture"},
      {dir / "notes.png", "not a JPEG or PNG picture"},
      {dir / "empty.jpg", "not a JPEG or PNG picture"},
      {dir / "broken.jpg", "a broken picture: "},
      {dir / "wide.png", "the picture is 20000x1 pixels; at most 16384 a side and 40 megapixels"},
  };
  for (const Case& c : cases) {
    const FilterRun r = Filter({"--background", "replace=" + c.file});
    EXPECT_EQ(r.status, 2) << c.file;
    EXPECT_TRUE(r.out.empty()) << c.file;
    EXPECT_NE(r.err.find("lumiflic-filter: --background replace='" + c.file + "': " + c.says),
              std::string::npos)
        << r.err;
  }
}

}  // namespace
}  // namespace lumiflic::filter
