#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "pipeline/yuy2.h"
#include "support/cycle_fixture.h"
#include "tools/filter_options.h"

namespace lumiflic::filter {
namespace {

using lumiflic::testing::PatternBytes;

struct RunResult {
  int status = 0;
  std::vector<uint8_t> out;
  std::string err;
};

std::vector<uint8_t> ReadAll(std::FILE* f) {
  std::rewind(f);
  std::vector<uint8_t> bytes;
  int c;
  while ((c = std::fgetc(f)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
  return bytes;
}

// Runs the filter in-process over `input`, with the given options and script text.
RunResult RunInProcess(const std::vector<std::string>& args, const std::vector<uint8_t>& input,
                       const char* scriptText = nullptr) {
  Options options;
  auto error = ParseOptions(args, options);
  EXPECT_FALSE(error) << *error;
  std::vector<Event> script;
  if (scriptText != nullptr) {
    auto scriptError = ParseScript(scriptText, options, script);
    EXPECT_FALSE(scriptError) << *scriptError;
  }
  std::FILE* in = std::tmpfile();
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  if (!input.empty()) std::fwrite(input.data(), 1, input.size(), in);
  std::rewind(in);
  RunResult r;
  r.status = RunFilter(options, scriptText ? &script : nullptr, in, out, err);
  r.out = ReadAll(out);
  const auto e = ReadAll(err);
  r.err.assign(e.begin(), e.end());
  std::fclose(in);
  std::fclose(out);
  std::fclose(err);
  return r;
}

TEST(FilterOptions, AcceptedForms) {
  Options o;
  ASSERT_FALSE(ParseOptions({"--size", "640x480", "--format", "yuyv422", "--effect",
                             "invisible-man", "--region", "1,2,639,480"},
                            o));
  EXPECT_EQ(o.width, 640);
  EXPECT_EQ(o.height, 480);
  EXPECT_EQ(o.format, InputFormat::kYuyv422);
  EXPECT_EQ(o.effect, EffectMode::kInvisibleMan);
  EXPECT_EQ(o.region, (Region{1, 2, 639, 480}));
  ASSERT_FALSE(ParseOptions({"--size=2x2", "--effect=11"}, o));
  EXPECT_EQ(o.effect, EffectMode::kEngraving);
  EXPECT_EQ(o.FrameBytes(), 12u);
  ASSERT_FALSE(ParseOptions({"--help"}, o));
  EXPECT_TRUE(o.help);
}

TEST(FilterOptions, ErrorsNameTheBadValue) {
  struct Case {
    std::vector<std::string> args;
    const char* mentions;
  };
  const Case cases[] = {
      {{}, "--size"},
      {{"--size", "640"}, "'640'"},
      {{"--size", "0x480"}, "'0x480'"},
      {{"--size", "65536x2"}, "'65536x2'"},
      {{"--size", "-2x2"}, "'-2x2'"},
      {{"--size", "2x2x2"}, "'2x2x2'"},
      {{"--size", "40000x40000"}, "exceeds 4 GiB"},
      {{"--size", "4x4", "--format", "rgb24"}, "'rgb24'"},
      {{"--size", "4x4", "--effect", "12"}, "'12'"},
      {{"--size", "4x4", "--effect", "blur"}, "'blur'"},
      {{"--size", "4x4", "--region", "0,0,5,4"}, "'0,0,5,4'"},
      {{"--size", "4x4", "--region", "-1,0,2,2"}, "'-1,0,2,2'"},
      {{"--size", "4x4", "--region", "0,0,2"}, "'0,0,2'"},
      {{"--size", "4x4", "--region", "0,0,2,x"}, "'0,0,2,x'"},
      {{"--size", "4x4", "--frobnicate"}, "'--frobnicate'"},
      {{"--size"}, "--size needs a value"},
  };
  for (const Case& c : cases) {
    Options o;
    const auto error = ParseOptions(c.args, o);
    ASSERT_TRUE(error) << ::testing::PrintToString(c.args);
    EXPECT_NE(error->find(c.mentions), std::string::npos) << *error;
  }
}

TEST(FilterScript, EventsAndErrors) {
  Options o;
  ASSERT_FALSE(ParseOptions({"--size", "8x6"}, o));
  std::vector<Event> events;
  ASSERT_FALSE(
      ParseScript("# comment\n\ntick\ntick-noframe  # after\ntick-short 5\nmode -128\n"
                  "key-down LEFT\nkey-up R\nreregister\nregion 0 0 8 6\n",
                  o, events));
  ASSERT_EQ(events.size(), 8u);
  EXPECT_EQ(events[0].kind, EventKind::kTick);
  EXPECT_EQ(events[0].line, 3);
  EXPECT_EQ(events[2].count, 5u);
  EXPECT_EQ(events[3].mode, -128);
  EXPECT_EQ(events[4].key, EffectKey::kLeft);
  EXPECT_EQ(events[7].region, (Region{0, 0, 8, 6}));

  struct Case {
    const char* text;
    const char* mentions;
  };
  for (Case c :
       {Case{"tick\nblink\n", "line 2"}, Case{"mode 128", "'mode 128'"}, Case{"mode x", "'mode x'"},
        Case{"tick-short", "'tick-short'"}, Case{"tick-short -1", "'tick-short -1'"},
        Case{"key-down Q", "'key-down Q'"}, Case{"region 0 0 9 6", "'region 0 0 9 6'"},
        Case{"region 0 0 1", "region"}, Case{"tick now", "'tick now'"}}) {
    const auto error = ParseScript(c.text, o, events);
    ASSERT_TRUE(error) << c.text;
    EXPECT_NE(error->find(c.mentions), std::string::npos) << *error;
  }
}

TEST(FilterRun, PlainBgrPassesFramesThroughUnchanged) {
  // Rows go in top-down, are turned bottom-up for the camera, and come out top-down.
  const auto clip = PatternBytes(5 * 3 * 4 * 3, 1);
  const RunResult r = RunInProcess({"--size", "5x4", "--effect", "plain"}, clip);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, clip);
  EXPECT_NE(r.err.find("tick 2: base registered"), std::string::npos) << r.err;
}

TEST(FilterRun, Yuyv640x480GivesTheConversionsBytes) {
  const uint16_t w = 640, h = 480;
  const auto frame = PatternBytes(size_t{w} * h * 2, 7);
  const RunResult r = RunInProcess({"--size", "640x480", "--format", "yuyv422"}, frame);
  ASSERT_EQ(r.status, 0);
  std::vector<uint8_t> bottomUp(size_t{w} * h * 3);
  ConvertYuy2ToBgrReference(frame.data(), bottomUp.data(), w, h);
  std::vector<uint8_t> topDown;
  for (int y = h - 1; y >= 0; --y) {
    topDown.insert(topDown.end(), bottomUp.begin() + size_t(y) * w * 3,
                   bottomUp.begin() + size_t(y + 1) * w * 3);
  }
  EXPECT_EQ(r.out, topDown);
}

TEST(FilterRun, TruncatedLastFrameWritesEveryCompleteFrameAndFails) {
  auto clip = PatternBytes(2 * 2 * 3 * 2 + 5, 3);
  const RunResult r = RunInProcess({"--size", "2x2"}, clip);
  EXPECT_EQ(r.status, 1);
  clip.resize(24);
  EXPECT_EQ(r.out, clip);
  EXPECT_NE(r.err.find("inside frame 3 (5 of 12 bytes)"), std::string::npos) << r.err;
}

TEST(FilterRun, ScriptDrivesTicksWithoutAndWithShortFrames) {
  const auto f1 = PatternBytes(12, 10), f2 = PatternBytes(12, 90);
  std::vector<uint8_t> clip = f1;
  clip.insert(clip.end(), f2.begin(), f2.end());
  // Frame 2 arrives only in part: its first 3 camera-layout bytes, i.e. the start
  // of its bottom row, over frame 1's picture.
  const RunResult r =
      RunInProcess({"--size", "2x2"}, clip, "tick\ntick-noframe\ntick-short 3\nmode 12\n");
  ASSERT_EQ(r.status, 0);
  ASSERT_EQ(r.out.size(), 36u);
  EXPECT_EQ(std::vector<uint8_t>(r.out.begin(), r.out.begin() + 12), f1);
  EXPECT_EQ(std::vector<uint8_t>(r.out.begin() + 12, r.out.begin() + 24), f1);
  auto expected = f1;
  std::copy(f2.begin() + 6, f2.begin() + 9, expected.begin() + 6);  // bottom row, pixel 0
  EXPECT_EQ(std::vector<uint8_t>(r.out.begin() + 24, r.out.end()), expected);
}

TEST(FilterRun, ReregisterRegistersAgainOnTheSecondTick) {
  const auto clip = PatternBytes(12 * 8, 0);
  const RunResult r = RunInProcess({"--size", "2x2"}, clip,
                                   "tick\ntick\ntick\ntick\nreregister\ntick\ntick\ntick\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err,
            "lumiflic-filter: tick 2: base registered\n"
            "lumiflic-filter: tick 6: base registered\n");
}

TEST(FilterRun, ScriptEndsQuietlyWhenInputEndsOnAFrameBoundary) {
  const RunResult r = RunInProcess({"--size", "2x2"}, PatternBytes(12), "tick\ntick\ntick\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.size(), 12u);
}

// The program itself: exit codes, messages and a closed pipe.
int Shell(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(FilterProgram, BadOptionExitsTwoBeforeAnyOutput) {
  const std::string bin = LUMIFLIC_FILTER_BIN;
  const std::string out = ::testing::TempDir() + "filter_bad.out";
  EXPECT_EQ(Shell(LUMIFLIC_CLIP_BIN " --size 4x4 --frames 2 | " + bin +
                  " --size 4x4 --effect 99 > " + out + " 2>/dev/null"),
            2);
  std::FILE* f = std::fopen(out.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(std::fgetc(f), EOF);
  std::fclose(f);
  EXPECT_EQ(Shell(bin + " --help > /dev/null"), 0);
  EXPECT_EQ(Shell(bin + " --size 4x4 --script /nonexistent/script < /dev/null 2>/dev/null"), 2);
}

TEST(FilterProgram, ClosedOutputPipeStopsWithAMessage) {
  const std::string err = ::testing::TempDir() + "filter_pipe.err";
  const std::string status = ::testing::TempDir() + "filter_pipe.status";
  Shell(std::string(LUMIFLIC_CLIP_BIN) + " --size 320x240 --frames 200 | (" + LUMIFLIC_FILTER_BIN +
        " --size 320x240 2>" + err + "; echo $? > " + status + ") | head -c 1000 > /dev/null");
  std::FILE* f = std::fopen(status.c_str(), "r");
  ASSERT_NE(f, nullptr);
  int code = -1;
  ASSERT_EQ(std::fscanf(f, "%d", &code), 1);
  std::fclose(f);
  EXPECT_EQ(code, 1);
  f = std::fopen(err.c_str(), "r");
  ASSERT_NE(f, nullptr);
  const auto bytes = ReadAll(f);
  std::fclose(f);
  const std::string text(bytes.begin(), bytes.end());
  EXPECT_NE(text.find("cannot write output"), std::string::npos) << text;
}

}  // namespace
}  // namespace lumiflic::filter
