// lumiflic_background as a host loads it: its parameters, the same pictures as
// the filter's --background for each choice, and a picture file it cannot use.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "frei0r/tests/plugin_api.h"
#include "tools/filter_options.h"

namespace lumiflic::frei0r::test {
namespace {

using Bytes = std::vector<uint8_t>;
constexpr int kW = 64, kH = 48;

// The library is opened and initialised once, on the first call, and shared by the tests. A failed
// open leaves init null, so it is called only when ok(); each test asserts ok() before it
// constructs an instance.
const PluginApi& Api() {
  static const PluginApi api = [] {
    PluginApi a = OpenPlugin("lumiflic_background");
    if (a.ok()) a.init();
    return a;
  }();
  return api;
}

// Top-down B,G,R frames: the empty wall twice (the second is registered), then a
// person in front of it, still for a few frames.
std::vector<Bytes> Clip() {
  std::vector<Bytes> clip;
  for (int f = 0; f < 5; ++f) {
    Bytes frame(size_t(kW) * kH * 3);
    // The wall's parity of x / 2 + y gives bars two pixels wide that shift from row to row: at y =
    // 0, x = 0 and 1 give 180 and x = 2 and 3 give 80. The person covers x 20 to 43 from row 16 to
    // the bottom edge.
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        uint8_t* p = &frame[(size_t(y) * kW + x) * 3];
        const bool person = f >= 2 && x >= 20 && x < 44 && y >= 16;
        const uint8_t wall = uint8_t(((x / 2 + y) & 1) != 0 ? 80 : 180);
        p[0] = person ? 60 : wall, p[1] = person ? 80 : uint8_t(wall + 20),
        p[2] = person ? 200 : wall;
      }
    }
    clip.push_back(std::move(frame));
  }
  return clip;
}

// Runs the filter inside the test process with the given command-line choices. ParseOptions
// returns something that tests false when the arguments are accepted.
Bytes FilterPictures(const std::vector<std::string>& background) {
  std::vector<std::string> args = {"--size", std::to_string(kW) + "x" + std::to_string(kH)};
  args.insert(args.end(), background.begin(), background.end());
  filter::Options options;
  EXPECT_FALSE(filter::ParseOptions(args, options));
  std::FILE* in = std::tmpfile();
  std::FILE* out = std::tmpfile();
  for (const Bytes& f : Clip()) std::fwrite(f.data(), 1, f.size(), in);
  // The filter reads the descriptor, not the stream: rewinding writes out what stdio still buffers
  // and puts the offset back at the first frame.
  std::rewind(in);
  std::FILE* err = std::tmpfile();
  EXPECT_EQ(filter::RunFilter(options, static_cast<const std::vector<filter::Event>*>(nullptr),
                              fileno(in), fileno(out), err),
            0);
  // Five frames of 64 x 48 x 3 bytes make 46080. A filter that wrote fewer fails the read check
  // below.
  Bytes result(Clip().size() * size_t(kW) * kH * 3);
  std::rewind(out);
  EXPECT_EQ(std::fread(result.data(), 1, result.size(), out), result.size());
  for (std::FILE* f : {in, out, err}) std::fclose(f);
  return result;
}

struct Settings {
  // A null picture means the string parameter is not set at all.
  double blur = 1, replace = 0;
  const char* picture = nullptr;
};

// The plugin's pictures for the clip as B,G,R, all frames one after the other.
Bytes PluginPictures(const Settings& s) {
  const PluginApi& api = Api();
  f0r_instance_t instance = api.construct(kW, kH);
  api.Set(instance, 0, s.blur);
  api.Set(instance, 1, s.replace);
  if (s.picture != nullptr) {
    // A string parameter travels as the address of a char pointer, so the pointer needs a variable
    // of its own.
    f0r_param_string text = const_cast<char*>(s.picture);
    api.setParam(instance, &text, 2);
  }
  Bytes result;
  double time = 0;
  for (const Bytes& f : Clip()) {
    std::vector<uint32_t> in(size_t(kW) * kH), out(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
      // Packed so that a little-endian machine holds B,G,R,A in memory, with alpha 255: the
      // person's 60, 80, 200 becomes 0xFFC8503C.
      in[i] = 0xFF000000u | uint32_t(f[i * 3 + 2]) << 16 | uint32_t(f[i * 3 + 1]) << 8 | f[i * 3];
    }
    api.update(instance, time, in.data(), out.data());
    // Rising times keep the instance from starting afresh, which would lose the registered wall.
    time += 0.04;
    for (uint32_t p : out) {
      result.push_back(uint8_t(p)), result.push_back(uint8_t(p >> 8)),
          result.push_back(uint8_t(p >> 16));
    }
  }
  api.destruct(instance);
  return result;
}

std::string WritePng(uint8_t b, uint8_t g, uint8_t r) {
  // The file name is fixed and the caller removes the file. At 40 x 30 the picture is smaller than
  // the clip's 64 x 48 frames.
  const std::string path =
      (std::filesystem::temp_directory_path() / "lumiflic-background-plugin.png").string();
  std::vector<uint8_t> pixels(size_t(40) * 30 * 3);
  for (size_t i = 0; i < pixels.size(); i += 3) pixels[i] = b, pixels[i + 1] = g, pixels[i + 2] = r;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = 40;
  image.height = 30;
  image.format = PNG_FORMAT_BGR;
  EXPECT_NE(png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr), 0);
  return path;
}

TEST(BackgroundPlugin, NamesItsChoicesAsParameters) {
  const PluginApi& api = Api();
  ASSERT_TRUE(api.ok()) << api.error;
  f0r_plugin_info_t info{};
  api.getPluginInfo(&info);
  EXPECT_STREQ(info.name, "lumiflic_background");
  ASSERT_EQ(info.num_params, 4);
  const struct {
    const char* name;
    int type;
  } want[] = {{"blur", F0R_PARAM_BOOL},
              {"replace", F0R_PARAM_BOOL},
              {"picture", F0R_PARAM_STRING},
              {"register background", F0R_PARAM_BOOL}};
  for (int i = 0; i < 4; ++i) {
    f0r_param_info_t p{};
    api.getParamInfo(&p, i);
    EXPECT_STREQ(p.name, want[i].name);
    EXPECT_EQ(p.type, want[i].type) << p.name;
  }
  f0r_instance_t instance = api.construct(8, 8);
  EXPECT_EQ(api.Get(instance, 0), 1) << "blurs from the start";
  // Nothing is rendered here, so the file need not exist: the path only has to come back as it was
  // given.
  f0r_param_string text = const_cast<char*>("/tmp/x.png");
  api.setParam(instance, &text, 2);
  f0r_param_string back = nullptr;
  api.getParam(instance, &back, 2);
  EXPECT_STREQ(back, "/tmp/x.png");
  api.destruct(instance);
}

TEST(BackgroundPlugin, EachChoiceGivesTheFiltersPictures) {
  ASSERT_TRUE(Api().ok()) << Api().error;
  // The cases below keep png.c_str(), so this string must outlive them unchanged.
  const std::string png = WritePng(30, 160, 220);
  struct Case {
    const char* what;
    Settings settings;
    std::vector<std::string> filter;
  };
  const Case cases[] = {
      {"blur", {1, 0, nullptr}, {"--background", "blur"}},
      {"as is", {0, 0, nullptr}, {"--background", "as-is"}},
      {"built-in backdrop", {0, 1, nullptr}, {"--background", "replace"}},
      {"replace over blur", {1, 1, ""}, {"--background", "replace"}},
      {"picture", {0, 1, png.c_str()}, {"--background", "replace=" + png}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PluginPictures(c.settings), FilterPictures(c.filter)) << c.what;
  }
  std::filesystem::remove(png);
}

TEST(BackgroundPlugin, PictureFileItCannotUseLeavesTheBackgroundAsItIs) {
  ASSERT_TRUE(Api().ok()) << Api().error;
  Bytes asIs;
  for (const Bytes& f : Clip()) asIs.insert(asIs.end(), f.begin(), f.end());
  // Blur is off and replace is on, so the unusable file alone decides the result: the clip's own
  // bytes, for each of its frames.
  EXPECT_EQ(PluginPictures({0, 1, "/nonexistent/picture.png"}), asIs);
}

}  // namespace
}  // namespace lumiflic::frei0r::test
