/*
 * Tests the frame filter at three depths: option and script parsing alone, whole runs inside the
 * test process, and the built program started through a shell. In-process runs pass their input
 * through temporary files or pipes and compare the output with pictures worked out here or with a
 * second run. Camera runs put a fake device in place of the real one and look at the frames it
 * received. Much of the arithmetic rests on frames entering and leaving top-down while being held
 * bottom-up in between. Status 2 marks a refused option, script or memory need, and status 1 a
 * failing input, output or device.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "fake_loopback.h"
#include "pipeline/bgr_to_yuyv.h"
#include "pipeline/store_size.h"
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

// Reads a stream from its beginning. The rewind matters for temporary files, whose offset the
// filter has left at the end of what it wrote; on a newly opened file it changes nothing.
std::vector<uint8_t> ReadAll(std::FILE* f) {
  std::rewind(f);
  std::vector<uint8_t> bytes;
  int c;
  while ((c = std::fgetc(f)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
  return bytes;
}

// Runs `filter(in, out, err)` with standard input holding `input` and standard
// output and error going to temporary files, and collects what it wrote.
template <typename Filter>
RunResult RunOverFiles(const std::vector<uint8_t>& input, Filter&& filter) {
  std::FILE* in = std::tmpfile();
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  // An empty vector may have a null data pointer, so nothing is written and the filter finds its
  // input already at the end.
  if (!input.empty()) std::fwrite(input.data(), 1, input.size(), in);
  // The filter reads the descriptor directly, so the bytes must be flushed to the file and the
  // offset set back to 0 first; rewind does both.
  std::rewind(in);
  RunResult r;
  r.status = filter(fileno(in), fileno(out), err);
  r.out = ReadAll(out);
  const auto e = ReadAll(err);
  r.err.assign(e.begin(), e.end());
  std::fclose(in);
  std::fclose(out);
  std::fclose(err);
  return r;
}

// Runs the filter in-process over `input`, with the given options and script text.
RunResult RunInProcess(const std::vector<std::string>& args, const std::vector<uint8_t>& input,
                       const char* scriptText = nullptr) {
  Options options;
  auto error = ParseOptions(args, options);
  // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
  // The streamed message is evaluated only on failure, so *error is not touched when there is no
  // error.
  EXPECT_FALSE(error) << *error;
  std::vector<Event> script;
  if (scriptText != nullptr) {
    auto scriptError = ParseScript(scriptText, options, script);
    EXPECT_FALSE(scriptError) << *scriptError;
  }
  return RunOverFiles(input, [&](int in, int out, std::FILE* err) {
    // Without script text the pointer is null, and the length of the input alone decides how many
    // ticks run.
    return RunFilter(options, scriptText ? &script : nullptr, in, out, err);
  });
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
  // The four numbers are edges, not a position and a size: 2 + 480 would go past the height of
  // 480, yet this region is accepted.
  EXPECT_EQ(o.region, (Region{1, 2, 639, 480}));
  ASSERT_FALSE(ParseOptions({"--size=2x2", "--effect=11"}, o));
  EXPECT_EQ(o.effect, EffectMode::kEngraving);
  // 2 * 2 * 3 = 12 bytes, so the format is bgr24 again. Parsing starts from the defaults even
  // though o is reused; yuyv422 kept from the call before would give 8.
  EXPECT_EQ(o.FrameBytes(), 12u);
  EXPECT_TRUE(o.virtualCamera.empty());
  EXPECT_EQ(o.fps, 30);
  ASSERT_FALSE(ParseOptions({"--size=4x4", "--virtual-camera", "/dev/video9", "--fps=25"}, o));
  EXPECT_EQ(o.virtualCamera, "/dev/video9");
  EXPECT_EQ(o.fps, 25);
  ASSERT_FALSE(ParseOptions({"--help"}, o));
  EXPECT_TRUE(o.help);
}

TEST(FilterOptions, ErrorsNameTheBadValue) {
  struct Case {
    std::vector<std::string> args;
    const char* mentions;
  };
  // Where a value is wrong, the message must repeat it in quotes as it was typed. 40000x40000
  // reads well as two numbers but needs 4,800,000,000 bytes at 3 bytes a pixel, over the
  // 4,294,967,296 of 4 GiB. Effect numbers end at 11, so 12 is the first one refused. --fps
  // without a camera is an error even at its default of 30.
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
      {{"--size", "4x4", "--virtual-camera="}, "needs a device"},
      {{"--size", "4x4", "--virtual-camera", "/dev/video9", "--fps", "0"}, "'0'"},
      {{"--size", "4x4", "--virtual-camera", "/dev/video9", "--fps", "241"}, "'241'"},
      {{"--size", "4x4", "--virtual-camera", "/dev/video9", "--fps", "2x"}, "'2x'"},
      {{"--size", "4x4", "--fps", "30"}, "only with --virtual-camera"},
      {{"--size", "1x1", "--virtual-camera", "/dev/video9"},
       "--size 1x1: a virtual camera picture is at least 2 pixels wide"},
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
  // A script's mode reaches down to -128, and 128 is refused below, so the range is that of a
  // signed byte. It is wider than that of --effect, which stops at 11.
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

// A script read from a pipe in pieces gives the events and the error that the same
// text gives at once, wherever its lines fall across the reads.
TEST(FilterScript, ReadFromAPipeAsFromText) {
  Options o;
  ASSERT_FALSE(ParseOptions({"--size", "8x6"}, o));
  std::string events;
  // Every seventh round gives a region line with a comment of 0 to 49 characters, and the others
  // give three lines each. The changing lengths shift the line ends against the pieces written to
  // the pipe.
  for (int i = 0; i < 3000; ++i) {
    events += i % 7 == 0 ? "region 1 2 7 5   # " + std::string(size_t(i % 50), 'c') + "\n"
                         : "tick\nkey-down LEFT\ntick-short " + std::to_string(i) + "\n";
  }
  // One comment line that spans more than a dozen of the 7777-byte pieces, so a reader has to
  // carry an unfinished line across many of them.
  const std::string longComment = "# " + std::string(100000, 'x') + "\ntick\n";
  // The four texts are a valid script, one whose last line is an error, one that opens with the
  // long comment, and one whose last line has no newline.
  for (const std::string& text :
       {events, events + "blink\n", longComment + events, events + "tick-noframe"}) {
    std::vector<Event> expected;
    const auto expectedError = ParseScript(text, o, expected);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // The text with the long comment is over 100,000 bytes, more than the 64 KiB a Linux pipe
    // holds by default. Writing it all before reading would block for good, so a second thread
    // writes while this one reads.
    std::thread writer([&] {
      // Uneven pieces, so that lines straddle the reads.
      for (size_t at = 0; at < text.size();) {
        const ssize_t n = write(fds[1], text.data() + at, std::min<size_t>(7777, text.size() - at));
        if (n <= 0) break;
        at += static_cast<size_t>(n);
      }
      // Closing the write end is what lets the reader see the end of its input.
      close(fds[1]);
    });
    ScriptReader reader(fds[0], "pipe", o);
    std::vector<Event> got;
    Event e;
    // Next returns false both at the end of the script and at a bad line; only this string tells
    // the two apart.
    std::string error;
    while (reader.Next(e, error)) got.push_back(e);
    // Joined before the assertions that can return early, because destroying a thread that is
    // still joinable terminates the program.
    writer.join();
    close(fds[0]);
    // For the text ending in blink, both ways of reading must still deliver the events that come
    // before the bad line.
    ASSERT_EQ(got.size(), expected.size());
    for (size_t k = 0; k < got.size(); ++k) {
      ASSERT_EQ(got[k].line, expected[k].line) << k;
      ASSERT_EQ(got[k].kind, expected[k].kind) << k;
      ASSERT_EQ(got[k].count, expected[k].count) << k;
      ASSERT_EQ(got[k].region, expected[k].region) << k;
    }
    EXPECT_EQ(error, expectedError.value_or("")) << error;
  }
}

TEST(FilterRun, PlainBgrPassesFramesThroughUnchanged) {
  // Rows go in top-down, are turned bottom-up for the camera, and come out top-down.
  const auto clip = PatternBytes(5 * 3 * 4 * 3, 1);
  // The 180 bytes are three 5x4 frames of 60 bytes. A row is 15 bytes, not a multiple of 4, so row
  // padding left in the output would break the match.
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
  // The reference conversion puts the bottom row first, so the loop below appends the rows from
  // last to first to get the top-down order the filter writes.
  ConvertYuy2ToBgrReference(frame.data(), bottomUp.data(), w, h);
  std::vector<uint8_t> topDown;
  for (int y = h - 1; y >= 0; --y) {
    topDown.insert(topDown.end(), bottomUp.begin() + size_t(y) * w * 3,
                   bottomUp.begin() + size_t(y + 1) * w * 3);
  }
  EXPECT_EQ(r.out, topDown);
}

TEST(FilterRun, TruncatedLastFrameWritesEveryCompleteFrameAndFails) {
  // Two whole frames of 12 bytes and 5 bytes of a third, 29 in all.
  auto clip = PatternBytes(2 * 2 * 3 * 2 + 5, 3);
  const RunResult r = RunInProcess({"--size", "2x2"}, clip);
  EXPECT_EQ(r.status, 1);
  // Only the 24 bytes of the whole frames are expected. The 5 left over must not turn into a
  // picture, but they do make the run fail.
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
  // Three pictures of 12 bytes. The tick without a frame repeats frame 1 and takes nothing from
  // the input, which leaves frame 2 for the short tick; the mode line is not a tick and writes no
  // picture.
  ASSERT_EQ(r.out.size(), 36u);
  EXPECT_EQ(std::vector<uint8_t>(r.out.begin(), r.out.begin() + 12), f1);
  EXPECT_EQ(std::vector<uint8_t>(r.out.begin() + 12, r.out.begin() + 24), f1);
  // f1 holds 10 to 21 and f2 holds 90 to 101. The bottom row comes first in the camera's layout,
  // so the 3 short bytes land on bytes 6 to 8 of the top-down picture: 16, 17, 18 become 96, 97,
  // 98.
  auto expected = f1;
  std::copy(f2.begin() + 6, f2.begin() + 9, expected.begin() + 6);  // bottom row, pixel 0
  EXPECT_EQ(std::vector<uint8_t>(r.out.begin() + 24, r.out.end()), expected);
}

TEST(FilterRun, ReregisterRegistersAgainOnTheSecondTick) {
  const auto clip = PatternBytes(12 * 8, 0);
  const RunResult r = RunInProcess({"--size", "2x2"}, clip,
                                   "tick\ntick\ntick\ntick\nreregister\ntick\ntick\ntick\n");
  // The seven ticks use seven of the eight frames; a script that ends before its input is not an
  // error.
  EXPECT_EQ(r.status, 0);
  // The whole text is compared, so a registration at another tick or any further message fails the
  // test. The tick count runs on across reregister, which follows tick 4, so the second tick after
  // it is number 6.
  EXPECT_EQ(r.err,
            "lumiflic-filter: tick 2: base registered\n"
            "lumiflic-filter: tick 6: base registered\n");
}

TEST(FilterRun, ScriptEndsQuietlyWhenInputEndsOnAFrameBoundary) {
  // Tick 2 finds no bytes at all, which is an ordinary end and leaves the one picture already
  // written. A partial frame at this point would give status 1, as in the truncated clip above.
  const RunResult r = RunInProcess({"--size", "2x2"}, PatternBytes(12), "tick\ntick\ntick\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.size(), 12u);
}

// Descriptors handed over non-blocking, with a writer and a reader slower than
// the filter: it waits for them instead of failing on "Resource temporarily
// unavailable".
TEST(FilterRun, NonBlockingInputAndOutputAreWaitedOn) {
  Options options;
  ASSERT_FALSE(ParseOptions({"--size", "64x48", "--effect", "negative"}, options));
  const size_t frame = 64 * 48 * 3;
  const auto clip = PatternBytes(frame * 6, 2);
  int in[2], out[2];
  // O_NONBLOCK applies to both ends of a pipe, so the two helper threads meet it as well and have
  // to retry when a call returns -1.
  ASSERT_EQ(pipe2(in, O_NONBLOCK), 0);
  ASSERT_EQ(pipe2(out, O_NONBLOCK), 0);
  std::thread writer([&] {
    // Small pieces with pauses, so that the filter finds its input empty.
    for (size_t at = 0; at < clip.size();) {
      const ssize_t n = write(in[1], clip.data() + at, std::min<size_t>(1000, clip.size() - at));
      // A failed write leaves the position where it is, and the same bytes are tried again after
      // the pause.
      if (n > 0) at += static_cast<size_t>(n);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    close(in[1]);
  });
  std::vector<uint8_t> got;
  std::thread reader([&] {
    // Reads late and slowly, so that the filter finds its output full.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    uint8_t buffer[4096];
    for (;;) {
      const ssize_t n = read(out[0], buffer, sizeof buffer);
      // 0 means that the write end is closed and everything has been read; -1 only means that
      // nothing has arrived yet, so the loop goes on.
      if (n == 0) break;
      if (n > 0) got.insert(got.end(), buffer, buffer + n);
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  });
  std::FILE* err = std::tmpfile();
  const int status =
      RunFilter(options, static_cast<const std::vector<Event>*>(nullptr), in[0], out[1], err);
  // The reader stops only once the write end is closed, so joining it before this line would never
  // return.
  close(out[1]);
  writer.join();
  reader.join();
  close(in[0]);
  close(out[0]);
  const auto e = ReadAll(err);
  std::fclose(err);
  EXPECT_EQ(status, 0) << std::string(e.begin(), e.end());
  // The same pictures as a run over files.
  const RunResult plain = RunInProcess({"--size", "64x48", "--effect", "negative"}, clip);
  ASSERT_EQ(plain.out.size(), frame * 6);
  EXPECT_TRUE(got == plain.out);
}

// The pictures need about eight frames; the refusal names the size, the need and
// what it exceeds.
TEST(FilterMemory, RefusalNamesTheSizeAndTheNeed) {
  constexpr uint64_t kMiB = 1 << 20, kGiB = uint64_t{1} << 30;
  struct Case {
    const char* size;
    const char* format;
    MemoryLimits limits;
    const char* says;  // nullptr: accepted
  };
  // A 4096x4096 picture takes 48 MiB at 3 bytes a pixel, and a limit of 0 sets no limit. The bgr24
  // need lies above 522 MiB but not above 523, so 523 is accepted, while 522 is refused with the
  // same rounded figure on both sides of the message. yuyv422 needs 16 MiB more, as two frames of
  // 32 MiB take that much more than one of 48. 65534x32768 at 2 bytes a pixel is 4,294,836,224
  // bytes, just inside the 4 GiB that parsing allows, so only the memory check refuses it.
  const Case cases[] = {
      {"4096x4096", "bgr24", {24 * kGiB, 0}, nullptr},
      {"4096x4096", "bgr24", {0, 0}, nullptr},
      {"4096x4096", "bgr24", {523 * kMiB, 0}, nullptr},
      {"4096x4096",
       "bgr24",
       {522 * kMiB, 0},
       "--size 4096x4096: the pictures of this size need 522 MiB of memory, and this machine "
       "has 522 MiB"},
      {"4096x4096",
       "bgr24",
       {24 * kGiB, 100 * kMiB},
       "need 522 MiB of memory, and the address-space limit (ulimit -v) leaves 100 MiB"},
      // Nine pictures of 3 bytes a pixel, the background stage's work, the staging
      // frame and the frame read into.
      {"4096x4096", "yuyv422", {530 * kMiB, 0}, "need 538 MiB"},
      {"65534x32768",
       "yuyv422",
       {24 * kGiB, 0},
       "need 67.2 GiB of memory, and this machine has 24.0 GiB"},
  };
  for (const Case& c : cases) {
    Options o;
    ASSERT_FALSE(ParseOptions({"--size", c.size, "--format", c.format}, o));
    const auto refusal = MemoryRefusal(o, c.limits);
    if (c.says == nullptr) {
      EXPECT_FALSE(refusal) << c.size << ": " << *refusal;
    } else {
      ASSERT_TRUE(refusal) << c.size << " " << c.says;
      EXPECT_NE(refusal->find(c.says), std::string::npos) << *refusal;
    }
  }
}

// The program itself: exit codes, messages and a closed pipe.
int Shell(const std::string& command) {
  const int status = std::system(command.c_str());
  // A command ended by a signal gives 128 plus the signal's number, as in a shell, so it cannot be
  // mistaken for one of the filter's own statuses.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(FilterProgram, BadOptionExitsTwoBeforeAnyOutput) {
  const std::string bin = LUMIFLIC_FILTER_BIN;
  const std::string out = ::testing::TempDir() + "filter_bad.out";
  // The status of a pipeline is that of its last command, here the filter and not the program
  // making the clip.
  EXPECT_EQ(Shell(LUMIFLIC_CLIP_BIN " --size 4x4 --frames 2 | " + bin +
                  " --size 4x4 --effect 99 > " + out + " 2>/dev/null"),
            2);
  std::FILE* f = std::fopen(out.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  // The shell creates the file before the filter starts, so it exists in any case and has to be
  // empty.
  EXPECT_EQ(std::fgetc(f), EOF);
  std::fclose(f);
  EXPECT_EQ(Shell(bin + " --help > /dev/null"), 0);
  EXPECT_EQ(Shell(bin + " --size 4x4 --script /nonexistent/script < /dev/null 2>/dev/null"), 2);
}

// Collects standard output only. If popen fails the result is empty, and the caller's search for a
// text then fails.
std::string Output(const std::string& command) {
  std::string out;
  if (std::FILE* p = popen(command.c_str(), "r")) {
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
    pclose(p);
  }
  return out;
}

// The help in the desktop's language, also where only LANGUAGE says it (the window
// follows it there too); option names stay as they are typed.
TEST(FilterProgram, TheHelpSpeaksTheDesktopsLanguage) {
  // LC_ALL is emptied because a value inherited from the surroundings would override LANG. The
  // first two cases expect Japanese under the plain C locale as well as under C.UTF-8, and the
  // last two expect English with LANGUAGE set to en or empty.
  struct Case {
    const char* environment;
    const char* says;
  } cases[] = {
      {"LC_ALL= LANG=C LANGUAGE=ja", "終了ステータス: "},
      {"LC_ALL= LANG=C.UTF-8 LANGUAGE=ja", "使い方: lumiflic-filter --size WxH"},
      {"LC_ALL= LANG=C LANGUAGE=en", "Exit status: "},
      {"LC_ALL= LANG=C LANGUAGE=", "usage: lumiflic-filter --size WxH"},
  };
  for (const Case& c : cases) {
    const std::string help =
        Output(std::string(c.environment) + " " + LUMIFLIC_FILTER_BIN + " --help");
    EXPECT_NE(help.find(c.says), std::string::npos) << c.environment << "\n" << help;
    EXPECT_NE(help.find("--virtual-camera DEVICE"), std::string::npos) << c.environment;
  }
}

TEST(FilterProgram, ClosedOutputPipeStopsWithAMessage) {
  const std::string err = ::testing::TempDir() + "filter_pipe.err";
  const std::string status = ::testing::TempDir() + "filter_pipe.status";
  // head takes 1000 bytes, less than one picture of 230,400, and exits, so the filter is soon
  // writing to a pipe with no reader. The pipeline's own status would be that of head, which is
  // why the filter's is saved to a file.
  Shell(std::string(LUMIFLIC_CLIP_BIN) + " --size 320x240 --frames 200 | (" + LUMIFLIC_FILTER_BIN +
        " --size 320x240 2>" + err + "; echo $? > " + status + ") | head -c 1000 > /dev/null");
  std::FILE* f = std::fopen(status.c_str(), "r");
  ASSERT_NE(f, nullptr);
  int code = -1;
  ASSERT_EQ(std::fscanf(f, "%d", &code), 1);
  std::fclose(f);
  // Status 1 shows that the filter met the failed write itself; being ended by SIGPIPE would have
  // left 141 (128 + 13) in the file.
  EXPECT_EQ(code, 1);
  f = std::fopen(err.c_str(), "r");
  ASSERT_NE(f, nullptr);
  const auto bytes = ReadAll(f);
  std::fclose(f);
  const std::string text(bytes.begin(), bytes.end());
  EXPECT_NE(text.find("cannot write output"), std::string::npos) << text;
}

TEST(FilterProgram, AScriptIsNeverReadAsFramesNorFramesAsScript) {
  const std::string dir = ::testing::TempDir();
  const std::string script = dir + "filter_fds.script", frames = dir + "filter_fds.frames";
  const std::string out = dir + "filter_fds.out", err = dir + "filter_fds.err";
  std::FILE* f = std::fopen(script.c_str(), "w");
  ASSERT_NE(f, nullptr);
  // 48 bytes of script: one 4x4 frame's worth, had it been read as one.
  std::fputs("tick\ntick\ntick\ntick\ntick\ntick\ntick\ntick\n\n\n\n\n\n\n", f);
  std::fclose(f);
  ASSERT_EQ(Shell(LUMIFLIC_CLIP_BIN " --size 4x4 --frames 8 > " + frames), 0);
  const std::string bin = LUMIFLIC_FILTER_BIN " --size 4x4";
  // Status 2 is expected where the script turns out to be the same input as the frames, which is
  // refused at the start. Status 1 is expected where the script is usable but a standard
  // descriptor is closed, which shows only at the first read or write.
  const struct {
    std::string command;
    int status;
    const char* says;
  } cases[] = {
      // Standard input closed: the script file must not become descriptor 0.
      {bin + " --script " + script + " <&-", 1, "cannot read frame 1: Bad file descriptor"},
      {bin + " --script /dev/stdin < " + script, 2, "is the frames' input"},
      {"cat " + frames + " | " + bin + " --script /dev/stdin", 2, "is the frames' input"},
      {bin + " --script /dev/fd/0 < " + frames, 2, "'/dev/fd/0' is the frames' input"},
      // The pictures do not vanish into whatever took descriptor 1.
      {bin + " --script " + script + " < " + frames + " >&-", 1,
       "cannot write output after 0 ticks: Bad file descriptor"},
  };
  for (const auto& c : cases) {
    std::remove(out.c_str());
    // The parentheses keep these redirections outside the ones in the command, so an inner >&-
    // still closes descriptor 1 for the filter, while its messages reach the error file.
    EXPECT_EQ(Shell("(" + c.command + ") > " + out + " 2> " + err), c.status) << c.command;
    f = std::fopen(err.c_str(), "r");
    ASSERT_NE(f, nullptr);
    const auto text = ReadAll(f);
    std::fclose(f);
    EXPECT_NE(std::string(text.begin(), text.end()).find(c.says), std::string::npos)
        << c.command << ": " << std::string(text.begin(), text.end());
    f = std::fopen(out.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // No case may leave a byte in the output, not even those where the frames themselves could
    // have been read.
    EXPECT_EQ(std::fgetc(f), EOF) << c.command;
    std::fclose(f);
  }
}

// The filter feeding a fake loopback device, paced on the real clock.
struct CameraRun : RunResult {
  // Covers RunFilter alone, without the temporary files set up and read around it.
  double seconds = 0;
};

CameraRun RunToCamera(FakeLoopback& fake, const std::vector<std::string>& args,
                      const std::vector<uint8_t>& input) {
  Options options;
  const auto error = ParseOptions(args, options);
  EXPECT_FALSE(error) << *error;
  double seconds = 0;
  // The result of the run initialises the base part of r. The time goes into a local first and is
  // copied afterwards, because r is still being built while the lambda runs.
  CameraRun r{RunOverFiles(input, [&](int in, int out, std::FILE* err) {
    const auto start = std::chrono::steady_clock::now();
    // The null source means no script, so there is one tick for each frame of input. The typed
    // pointer also tells this overload from the one that takes a vector.
    const int status = RunFilter(options, static_cast<EventSource*>(nullptr), in, out, err, &fake);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return status;
  })};
  r.seconds = seconds;
  return r;
}

TEST(FilterCamera, FramesGoToTheDeviceAtTheDeclaredRateAndNotToStandardOutput) {
  constexpr int kW = 32, kH = 24, kFrames = 6, kFps = 100;
  FakeLoopback fake(/*realClock=*/true);
  FakeLoopbackNode& node = fake.AddNode("/dev/video9");
  // A frame is 2304 bytes, and 2304 mod 251 is 45, so each of the six frames starts at a different
  // point of the pattern and a received picture can be traced back to its input.
  const auto input = PatternBytes(size_t{kW} * kH * 3 * kFrames, 3);
  // What each plain frame becomes: its rows stored bottom-up, then YUYV top-down.
  std::vector<std::vector<uint8_t>> expected;
  for (int k = 0; k < kFrames; ++k) {
    std::vector<uint8_t> stored(size_t{kW} * kH * 3);
    for (int y = 0; y < kH; ++y) {
      std::copy_n(&input[(size_t{static_cast<size_t>(k)} * kH + y) * kW * 3], kW * 3,
                  &stored[size_t{static_cast<size_t>(kH - 1 - y)} * kW * 3]);
    }
    expected.emplace_back(size_t{kW} * kH * 2);
    ConvertBgrToYuyvPlain(stored.data(), expected.back().data(), kW, kH);
  }
  const CameraRun r = RunToCamera(
      fake, {"--size", "32x24", "--virtual-camera", "/dev/video9", "--fps", std::to_string(kFps)},
      input);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out.empty());
  // One frame a period: the run cannot be quicker than that.
  EXPECT_GE(r.seconds, (kFrames - 1) / double(kFps));
  ASSERT_FALSE(node.frames.empty());
  int last = 0;
  for (const auto& frame : node.frames) {
    const auto it = std::find(expected.begin(), expected.end(), frame);
    ASSERT_NE(it, expected.end()) << "a frame that was no input picture";
    const int k = static_cast<int>(it - expected.begin());
    // Equal is allowed, because the device may receive the same picture more than once in a row;
    // only a step back to an earlier one is an error.
    EXPECT_GE(k, last) << "frames out of order";
    last = k;
  }
  EXPECT_EQ(node.frames.front(), expected.front());
  // Every input picture reaches the device, however the writer's thread is late.
  for (size_t k = 0; k < expected.size(); ++k) {
    EXPECT_NE(std::find(node.frames.begin(), node.frames.end(), expected[k]), node.frames.end())
        << "picture " << k << " never sent";
  }
  EXPECT_EQ(node.openers, 0);
}

TEST(FilterCamera, TheLastFrameReachesTheDeviceAndIsShownForItsPeriod) {
  constexpr int kW = 16, kH = 8, kFps = 100;
  // A single still picture, and a short clip.
  for (const int frames : {1, 4}) {
    SCOPED_TRACE(frames);
    FakeLoopback fake(/*realClock=*/true);
    FakeLoopbackNode& node = fake.AddNode("/dev/video9");
    const auto input = PatternBytes(size_t{kW} * kH * 3 * frames, 7);
    std::vector<uint8_t> stored(size_t{kW} * kH * 3), last(size_t{kW} * kH * 2);
    // A frame is 384 bytes, so the last of 4 starts at byte 1152 and a single one at 0.
    const size_t at = size_t(frames - 1) * kW * kH * 3;
    for (int y = 0; y < kH; ++y) {
      std::copy_n(&input[at + size_t(y) * kW * 3], kW * 3, &stored[size_t(kH - 1 - y) * kW * 3]);
    }
    ConvertBgrToYuyvPlain(stored.data(), last.data(), kW, kH);
    const CameraRun r = RunToCamera(
        fake, {"--size", "16x8", "--virtual-camera", "/dev/video9", "--fps", std::to_string(kFps)},
        input);
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_FALSE(node.frames.empty());
    EXPECT_EQ(node.frames.back(), last);
    // Each frame has its period, the last one included.
    EXPECT_GE(r.seconds, frames / double(kFps));
  }
}

TEST(FilterCamera, ADeviceThatTakesNoPictureEndsTheRunWithStatusOne) {
  FakeLoopback fake;  // its own clock: the device's two seconds pass at once
  fake.AddNode("/dev/video9");
  // Writes fail with EAGAIN from the first one on, the answer of a device that is present but not
  // ready. The run has to give up on it rather than wait without end.
  fake.FailWritesAfter(0, EAGAIN);
  const CameraRun r = RunToCamera(fake, {"--size", "16x8", "--virtual-camera", "/dev/video9"},
                                  PatternBytes(16 * 8 * 3 * 3, 1));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("'/dev/video9' takes no pictures"), std::string::npos) << r.err;
}

TEST(FilterCamera, DeviceLostMidStreamExitsOneWithAMessage) {
  FakeLoopback fake(/*realClock=*/true);
  fake.AddNode("/dev/video9");
  // The input holds 100 pictures, half a second at 200 a second, so the device disappears with
  // most of them still unread.
  fake.RemoveAfter("/dev/video9", 3);
  const CameraRun r =
      RunToCamera(fake, {"--size", "16x8", "--virtual-camera", "/dev/video9", "--fps", "200"},
                  PatternBytes(16 * 8 * 3 * 100, 1));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("'/dev/video9' was removed"), std::string::npos) << r.err;
  // It stopped there rather than running through the rest of the input.
  unsigned long long ticks = 0;
  // The message gives its tick count as "after N ticks". The position is checked before it is
  // added to the pointer, since npos would point outside the text.
  const size_t at = r.err.find("after ");
  ASSERT_NE(at, std::string::npos) << r.err;
  ASSERT_EQ(std::sscanf(r.err.c_str() + at, "after %llu ticks", &ticks), 1) << r.err;
  // A count of 100 would mean that the whole input was used up although the device had gone.
  EXPECT_LT(ticks, 100u);
}

TEST(FilterCamera, AnAddressSpaceLimitThatLeavesNoRoomForTheCamerasPicturesIsARefusal) {
  // The store and the frame fit under the limit; the camera's three pictures, its
  // frame and its thread's stack do not.
  constexpr int kW = 2000, kH = 2000;
  const auto input = PatternBytes(size_t{kW} * kH * 3, 5);
  const std::string errPath = ::testing::TempDir() + "filter_camera_limit.err";
  FakeLoopback fake(/*realClock=*/true);
  fake.AddNode("/dev/video9");
  Options options;
  ASSERT_FALSE(ParseOptions({"--size", "2000x2000", "--virtual-camera", "/dev/video9"}, options));
  // The limit would bind every later test in this process, so it is set in a child. The input is
  // built before the fork and is therefore already part of the child's mapped memory measured
  // below.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    long mapped = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
      // The first number in statm is the total mapped size in pages, hence the multiplication by
      // the page size.
      if (std::fscanf(f, "%ld", &mapped) != 1) mapped = 0;
      std::fclose(f);
    }
    // Room for what is mapped now, the store, one input frame and 24 MiB (25,165,824 bytes) to
    // spare. Four 2000x2000 pictures take 32,000,000 bytes even at 2 bytes a pixel, so the
    // camera's share cannot fit. A larger spare amount or a smaller picture could let the run
    // succeed.
    const uint64_t room = uint64_t(mapped) * uint64_t(sysconf(_SC_PAGESIZE)) +
                          FrameStoreBytes(MakeBgr24Format(kW, kH)) + options.FrameBytes() +
                          (24u << 20);
    const rlimit limit{room, room};
    setrlimit(RLIMIT_AS, &limit);
    try {
      const RunResult r = RunOverFiles(input, [&](int in, int out, std::FILE* err) {
        return RunFilter(options, static_cast<EventSource*>(nullptr), in, out, err, &fake);
      });
      // The child works on its own copy of memory, so the message can reach the parent only
      // through something outside it, here a file.
      if (std::FILE* f = std::fopen(errPath.c_str(), "w")) {
        std::fputs(r.err.c_str(), f);
        std::fclose(f);
      }
      // _exit skips the exit handlers and the unwritten stdio buffers inherited from the test
      // process, which would otherwise take effect in the child as well.
      _exit(r.status);
    } catch (...) {
      // What would have ended the program: an abort.
      _exit(134);
    }
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // An end by signal is reported here. An exception caught in the child arrives as exit status 134
  // (128 + 6, the number of SIGABRT) and fails the next check instead.
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 2);
  std::FILE* f = std::fopen(errPath.c_str(), "r");
  ASSERT_NE(f, nullptr);
  const auto bytes = ReadAll(f);
  std::fclose(f);
  const std::string err(bytes.begin(), bytes.end());
  EXPECT_NE(err.find("the address-space limit (ulimit -v) leaves"), std::string::npos) << err;
}

TEST(FilterCamera, TheDevicePathIsQuotedAndEscapedInMessages) {
  FakeLoopback fake(/*realClock=*/true);
  // No node is added, so the path itself is what fails. The escape character, the newline and the
  // byte 0xFF appear as hexadecimal escapes, which keeps the message on one line and control codes
  // off the terminal; the printable [2J stays as it is.
  const CameraRun r =
      RunToCamera(fake, {"--size", "16x8", "--virtual-camera", "/dev/vid\x1b[2Jeo\n\xff"}, {});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "lumiflic-filter: The virtual camera device '/dev/vid\\x1B[2Jeo\\x0A\\xFF' does not "
            "exist.\n");
}

TEST(FilterCamera, DeviceThatCannotBeHadExitsOneBeforeReadingInput) {
  FakeLoopback fake(/*realClock=*/true);
  // One path has no device behind it, and the other has one run by the driver for ordinary USB
  // cameras. Both end in status 1, not the 2 of a badly written option, since the options
  // themselves are well formed.
  fake.AddNode("/dev/video0").driver = "uvcvideo";
  for (const char* device : {"/dev/video9", "/dev/video0"}) {
    const CameraRun r = RunToCamera(fake, {"--size", "16x8", "--virtual-camera", device},
                                    PatternBytes(16 * 8 * 3, 1));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(device), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace lumiflic::filter
