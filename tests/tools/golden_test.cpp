// Multi-frame runs of every mode through the filter, one checksum per painted
// picture, against a checked-in reference. These catch history and state faults
// (afterimage, sway, slide, base registration) that single-frame tests miss.
// LUMIFLIC_UPDATE_GOLDEN=1 rewrites the reference.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/clip_scene.h"
#include "tools/filter_options.h"

namespace lumiflic::filter {
namespace {

constexpr unsigned kWidth = 48, kHeight = 36;

// The same events for every mode: arrows and colour keys act where the mode takes
// them, a region change, a tick without a frame, a short frame and a re-registration;
// at the end regions empty one way or the other, under each slide direction.
constexpr const char* kScript = R"(tick
tick
key-down R
tick
key-down LEFT
key-down RIGHT
key-down RIGHT
tick
tick
region 5 4 40 30
key-down G
tick
tick-noframe
key-up R
tick
reregister
tick
tick-short 1000
key-down LEFT
tick
tick
region 0 0 48 36
tick
tick
region 3 0 3 36
tick
tick
region 40 4 8 30
tick
key-down RIGHT
region 5 20 40 20
tick
tick
region 5 30 40 6
tick
key-down RIGHT
region 0 0 0 0
tick
)";

uint64_t Fnv1a(const uint8_t* p, size_t n) {
  uint64_t h = 1469598103934665603ull;
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

std::string RunMode(int mode, bool yuyv) {
  Options o;
  const std::string size = std::to_string(kWidth) + "x" + std::to_string(kHeight);
  EXPECT_FALSE(ParseOptions(
      {"--size", size, "--format", yuyv ? "yuyv422" : "bgr24", "--effect", std::to_string(mode)},
      o));
  std::vector<Event> script;
  EXPECT_FALSE(ParseScript(kScript, o, script));

  std::FILE* in = std::tmpfile();
  std::vector<uint8_t> row(kWidth * (yuyv ? 2 : 3));
  for (long f = 0; f < 24; ++f) {
    for (unsigned y = 0; y < kHeight; ++y) {
      ClipRow(row.data(), kWidth, kHeight, f, y, yuyv);
      std::fwrite(row.data(), 1, row.size(), in);
    }
  }
  std::rewind(in);
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::fopen("/dev/null", "w");
  EXPECT_EQ(RunFilter(o, &script, fileno(in), fileno(out), err), 0);
  std::rewind(out);

  std::ostringstream sums;
  std::vector<uint8_t> picture(size_t{kWidth} * kHeight * 3);
  for (int tick = 1; std::fread(picture.data(), 1, picture.size(), out) == picture.size(); ++tick) {
    char line[64];
    std::snprintf(line, sizeof line, "%s mode %2d tick %2d %016llx\n", yuyv ? "yuyv" : "bgr ", mode,
                  tick, static_cast<unsigned long long>(Fnv1a(picture.data(), picture.size())));
    sums << line;
  }
  std::fclose(in);
  std::fclose(out);
  std::fclose(err);
  return sums.str();
}

TEST(FilterGolden, EveryModeMatchesTheReference) {
  std::string all;
  for (bool yuyv : {false, true}) {
    for (int mode = 0; mode < kEffectModeCount; ++mode) all += RunMode(mode, yuyv);
  }
  const std::string path = LUMIFLIC_GOLDEN_DIR "/filter.txt";
  if (const char* update = std::getenv("LUMIFLIC_UPDATE_GOLDEN"); update && *update == '1') {
    std::ofstream(path) << all;
    GTEST_SKIP() << "reference rewritten: " << path;
  }
  std::ifstream file(path);
  ASSERT_TRUE(file) << "no reference at " << path;
  std::stringstream expected;
  expected << file.rdbuf();
  // Compare line by line so a failure names the mode and tick.
  std::istringstream a(all), e(expected.str());
  std::string got, want;
  int line = 0;
  while (std::getline(e, want)) {
    ++line;
    ASSERT_TRUE(std::getline(a, got)) << "missing line " << line << ": " << want;
    EXPECT_EQ(got, want) << "line " << line;
  }
  EXPECT_FALSE(std::getline(a, got)) << "extra line: " << got;
}

}  // namespace
}  // namespace lumiflic::filter
