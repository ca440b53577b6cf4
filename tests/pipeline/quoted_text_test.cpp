#include "pipeline/quoted_text.h"

#include <gtest/gtest.h>

#include <string>

namespace lumiflic {
namespace {

TEST(Quote, ShowsEveryByteOnOneLineWithoutDrivingTheTerminal) {
  const struct {
    std::string in;
    std::string shown;
  } cases[] = {
      {"/home/ann/Videos", "'/home/ann/Videos'"},
      {"/home/ann/ビデオ", "'/home/ann/ビデオ'"},
      {"", "''"},
      // ESC sequences and line breaks in a name.
      {"/dev/video\x1b[2J", "'/dev/video\\x1B[2J'"},
      {"two\nlines\r", "'two\\x0Alines\\x0D'"},
      // A folder named in Latin-1, and stray bytes.
      {"/home/ann/caf\xe9", "'/home/ann/caf\\xE9'"},
      {"\xff\xfe", "'\\xFF\\xFE'"},
      {"back\\slash", "'back\\\\slash'"},
      // A direction override would turn the rest of the line round.
      {"a\u202Eb", "'a\\xE2\\x80\\xAEb'"},
  };
  for (const auto& c : cases) EXPECT_EQ(Quote(c.in), c.shown) << c.in;
}

TEST(Quote, EscapeIsTheSameWithoutTheQuotes) {
  EXPECT_EQ(Escape("HD Webcam"), "HD Webcam");
  EXPECT_EQ(Escape("Cam\x1b[2J\n"), "Cam\\x1B[2J\\x0A");
}

TEST(Quote, CutsLongTextWhereAskedOnly) {
  const std::string path(300, 'p');
  EXPECT_EQ(Quote(path), "'" + path + "'");
  EXPECT_EQ(Quote(path, 4), "'pppp\u2026'");
  EXPECT_EQ(Quote("pppp", 4), "'pppp'");
}

}  // namespace
}  // namespace lumiflic
