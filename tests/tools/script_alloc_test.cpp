// Reading a script allocates nothing once the reader exists, so a script that
// never ends costs no more memory than a short one; its own program, because it
// replaces the allocator.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "support/counting_allocator.h"
#include "tools/filter_options.h"

namespace lumiflic::filter {
namespace {

TEST(ScriptReading, EventsAfterTheFirstAllocateNothing) {
  Options o;
  ASSERT_FALSE(ParseOptions({"--size", "8x6"}, o));
  std::string text = "\xEF\xBB\xBF# every event, again and again\n";
  for (int i = 0; i < 500; ++i) {
    text += "tick\ntick-noframe   # a comment\ntick-short 5\nmode -128\nkey-down LEFT\n";
    text += "key-up R\n\nreregister\nregion 0 0 8 6\n  \t\n";
  }
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
  close(fds[1]);
  ScriptReader fromText(text, o);
  ScriptReader fromPipe(fds[0], "pipe", o);
  for (ScriptReader* source : {&fromText, &fromPipe}) {
    Event e;
    std::string error;
    ASSERT_TRUE(source->Next(e, error));
    long events = 1;
    gAllocations = 0;
    gCounting = true;
    while (source->Next(e, error)) ++events;
    gCounting = false;
    EXPECT_EQ(error, "");
    EXPECT_EQ(events, 4000);
    EXPECT_EQ(gAllocations, 0);
  }
  close(fds[0]);

  // The count sees what a bad line costs: its message.
  ScriptReader bad(std::string_view("tick\nblink\n"), o);
  Event e;
  std::string error;
  ASSERT_TRUE(bad.Next(e, error));
  gAllocations = 0;
  gCounting = true;
  EXPECT_FALSE(bad.Next(e, error));
  gCounting = false;
  EXPECT_GT(gAllocations, 0);
  EXPECT_NE(error.find("line 2"), std::string::npos) << error;
}

}  // namespace
}  // namespace lumiflic::filter
