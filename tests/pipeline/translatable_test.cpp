#include "pipeline/translatable.h"

#include <gtest/gtest.h>

namespace lumiflic {
namespace {

struct FillInCase {
  const char* text;
  std::initializer_list<std::string_view> args;
  const char* want;
};

TEST(FillIn, PutsTheArgumentsInTurnWhereTheConversionsAre) {
  const FillInCase kCases[] = {
      {"The virtual camera device %s was removed.",
       {"/dev/video9"},
       "The virtual camera device /dev/video9 was removed."},
      {"%s failed (%s: %s).",
       {"/dev/video9", "write", "No space left"},
       "/dev/video9 failed (write: No space left)."},
      {"keeps %ux%u", {"64", "48"}, "keeps 64x48"},
      {"%lu x %lu pixels, %d left", {"20000", "1", "-3"}, "20000 x 1 pixels, -3 left"},
      // A translation with the words around the arguments in another order.
      {"仮想カメラデバイス %s が取り外されました。",
       {"/dev/video9"},
       "仮想カメラデバイス /dev/video9 が取り外されました。"},
      {"100%% of %s", {"it"}, "100% of it"},
      // Arguments are text, never read for conversions themselves.
      {"%s and %s", {"%s", "b"}, "%s and b"},
      // Too few arguments, an unknown conversion or a lone % at the end stay as written.
      {"%s and %s", {"a"}, "a and %s"},
      {"%d %", {}, "%d %"},
      {"%x and %l", {"a"}, "%x and %l"},
  };
  for (const FillInCase& c : kCases) {
    EXPECT_EQ(FillIn(c.text, c.args), c.want) << c.text;
  }
}

}  // namespace
}  // namespace lumiflic
