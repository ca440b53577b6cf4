// The filter program on bad options, bad scripts, impossible sizes, truncated input
// and outputs that fail: a message naming what is wrong, the documented exit
// status, and nothing half-written.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/cycle_fixture.h"

namespace lumiflic {
namespace {

using testing::PatternBytes;

// ctest runs the cases in parallel, so each keeps its files apart.
std::string Temp(const std::string& name) {
  return ::testing::TempDir() + "reliability_" +
         ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" + name;
}

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

struct Result {
  int status = -1;  // exit status, or 128 + signal
  std::string out;
  std::string err;
};

int Shell(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Runs the filter with `args` on the file `input`; `prefix` is shell put before it
// (a ulimit, say).
Result Filter(const std::string& args, const std::string& input, const std::string& prefix = "") {
  const std::string out = Temp("out"), err = Temp("err");
  Result r;
  r.status =
      Shell(prefix + LUMIFLIC_FILTER_BIN " " + args + " < " + input + " > " + out + " 2> " + err);
  r.out = ReadFile(out);
  r.err = ReadFile(err);
  return r;
}

std::string Clip(const std::string& name, size_t bytes, unsigned seed = 0) {
  const std::string path = Temp(name);
  WriteFile(path, PatternBytes(bytes, seed));
  return path;
}

TEST(FilterBadInput, EveryOptionErrorNamesTheValueAndExitsTwoBeforeOutput) {
  const std::string clip = Clip("clip4x4", 4 * 4 * 3 * 3);
  struct Case {
    const char* args;
    const char* named;
  };
  const Case cases[] = {
      {"", "--size"},
      {"--size", "--size"},
      {"--size 640", "'640'"},
      {"--size 0x4", "'0x4'"},
      {"--size 4x0", "'4x0'"},
      {"--size 0x0", "'0x0'"},
      {"--size x", "'x'"},
      {"--size -4x4", "'-4x4'"},
      {"--size 4x4x4", "'4x4x4'"},
      {"--size ' 4x4'", "' 4x4'"},
      {"--size 65536x1", "'65536x1'"},
      {"--size 4294967297x1", "'4294967297x1'"},
      {"--size 99999999999999999999x2", "'99999999999999999999x2'"},
      // Frames whose bytes do not fit the 32-bit frame length.
      {"--size 65535x65535", "65535x65535"},
      {"--size 37838x37838", "37838x37838"},
      {"--size 65535x32769 --format yuyv422", "65535x32769"},
      {"--size 4x4 --format rgb24", "'rgb24'"},
      {"--size 4x4 --format ''", "''"},
      {"--size 4x4 --format", "--format"},
      {"--size 4x4 --effect 12", "'12'"},
      {"--size 4x4 --effect -1", "'-1'"},
      {"--size 4x4 --effect blur", "'blur'"},
      {"--size 4x4 --effect Sepia", "'Sepia'"},
      {"--size 4x4 --effect ''", "''"},
      {"--size 4x4 --effect +-0", "'+-0'"},
      {"--size 4x4 --effect ++1", "'++1'"},
      // YUY2 shares colour between the two pixels of a pair.
      {"--size 641x480 --format yuyv422", "YUY2 (--format yuyv422) needs an even width"},
      {"--format yuyv422 --size 1x2", "even width"},
      {"--size 4x4 --region 0,0,5,4", "'0,0,5,4'"},
      {"--size 4x4 --region 0,0,4,5", "'0,0,4,5'"},
      {"--size 4x4 --region -1,0,2,2", "'-1,0,2,2'"},
      {"--size 4x4 --region 5,5,5,5", "'5,5,5,5'"},
      {"--size 4x4 --region 0,0,2", "'0,0,2'"},
      {"--size 4x4 --region 0,0,2,2,2", "'0,0,2,2,2'"},
      {"--size 4x4 --region 0,0,2,x", "'0,0,2,x'"},
      {"--size 4x4 --region ,,,", "',,,'"},
      {"--size 4x4 --region +-0,0,2,2", "'+-0,0,2,2'"},
      {"--size 4x4 --region 0,0,2,+-2", "'0,0,2,+-2'"},
      {"--size 4x4 --region 0,0,4,2147483648", "'0,0,4,2147483648'"},
      {"--region 0,0,5,5 --size 4x4", "'0,0,5,5'"},
      {"--size 4x4 --frobnicate", "'--frobnicate'"},
      {"--size 4x4 extra", "'extra'"},
      {"--size 4x4 -s", "'-s'"},
      {"--size 4x4 --script /nonexistent/events", "/nonexistent/events"},
      {"--size 4x4 --script=", "--script"},
  };
  for (const Case& c : cases) {
    const Result r = Filter(c.args, clip);
    EXPECT_EQ(r.status, 2) << c.args;
    EXPECT_EQ(r.out.size(), 0u) << c.args;
    EXPECT_NE(r.err.find(c.named), std::string::npos) << c.args << "\n" << r.err;
    EXPECT_EQ(r.err.rfind("lumiflic-filter: ", 0), 0u) << r.err;
  }
}

TEST(FilterBadInput, EveryScriptErrorNamesTheLineAndExitsTwoBeforeOutput) {
  const std::string clip = Clip("clip4x4s", 4 * 4 * 3 * 3);
  struct Case {
    const char* script;
    const char* named;
  };
  const Case cases[] = {
      {"tick\ntick\nblink\n", "line 3"},
      {"blink", "'blink'"},
      {"Tick", "'Tick'"},
      {"tick now", "'tick now'"},
      {"tick-noframe 1", "'tick-noframe 1'"},
      {"reregister now", "'reregister now'"},
      {"tick-short", "'tick-short'"},
      {"tick-short -1", "'tick-short -1'"},
      {"tick-short 4294967296", "'tick-short 4294967296'"},
      {"tick-short 1 2", "'tick-short 1 2'"},
      {"mode", "'mode'"},
      {"mode 128", "'mode 128'"},
      {"mode -129", "'mode -129'"},
      {"mode x", "'mode x'"},
      {"key-down Q", "'key-down Q'"},
      {"key-down r", "'key-down r'"},
      {"key-up", "'key-up'"},
      {"region 0 0 1", "'region 0 0 1'"},
      {"region 0 0 5 4", "'region 0 0 5 4'"},
      {"region -1 0 4 4", "'region -1 0 4 4'"},
      {"region 0 0 4 x", "'region 0 0 4 x'"},
      {"mode +-5", "'mode +-5'"},
      {"mode +-0", "'mode +-0'"},
      {"region +-0 0 4 4", "'region +-0 0 4 4'"},
      {"tick-short +-1", "'tick-short +-1'"},
      // A script file is checked whole before the first tick, so a late error writes
      // nothing.
      {"tick\ntick\ntick\n# fine so far\nmode 99999\n", "line 5"},
  };
  for (const Case& c : cases) {
    const std::string script = Temp("events");
    WriteFile(script, std::string(c.script));
    const Result r = Filter("--size 4x4 --script " + script, clip);
    EXPECT_EQ(r.status, 2) << c.script;
    EXPECT_EQ(r.out.size(), 0u) << c.script;
    EXPECT_NE(r.err.find(c.named), std::string::npos) << c.script << "\n" << r.err;
  }
}

// What a message quotes shows the problem: a leading byte-order mark is no part of
// the script, bytes that cannot be printed come as escapes, and long text is cut.
TEST(FilterBadInput, ScriptMessagesShowTheProblem) {
  const std::string clip = Clip("clip4x4m", 4 * 4 * 3 * 3);
  const std::string bom = "\xEF\xBB\xBF";
  const std::string huge(50 << 20, 'x');
  struct Case {
    const char* what;
    std::string script;
    int status;
    const char* says;  // in the message, or nullptr for none at all
  };
  const Case cases[] = {
      {"byte-order mark", bom + "tick\ntick\n", 0, nullptr},
      {"byte-order mark, then a comment", bom + "# events\ntick\ntick\n", 0, nullptr},
      {"byte-order mark, bad line", bom + "blink\n", 2, "script line 1: 'blink': unknown event"},
      {"byte-order mark only on line 1", "tick\n" + bom + "tick\n", 2,
       "line 2: '\\xEF\\xBB\\xBFtick'"},
      {"NUL byte", std::string("ti\0ck\n", 6), 2, "'ti\\x00ck'"},
      {"control and high bytes", "tick\x1b[2J\xff\n", 2, "'tick\\x1B[2J\\xFF'"},
      {"backslash", "ti\\ck\n", 2, "'ti\\\\ck'"},
      {"UTF-8 as it is", "mode \uFF15 # \u5168\u89D2\n", 2, "'mode \uFF15 ': expected mode N"},
      {"invisible and broken UTF-8", "tick\u200B \xE3\x81\n", 2,
       "'tick\\xE2\\x80\\x8B \\xE3\\x81'"},
      {"long bad line", "blink " + std::string(300, 'a') + "\n", 2, "aaa\u2026'"},
      {"50 MB line", huge, 2, "longer than 4096 bytes"},
      {"50 MB comment", "tick # " + huge + "\ntick\n", 0, nullptr},
  };
  for (const Case& c : cases) {
    const std::string script = Temp("events_m");
    WriteFile(script, c.script);
    const Result r = Filter("--size 4x4 --script " + script, clip);
    EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.err;
    if (c.says == nullptr) {
      EXPECT_EQ(r.err.find("script"), std::string::npos) << c.what << "\n" << r.err;
      EXPECT_EQ(r.out.size(), c.status == 0 ? 2u * 48 : 0u) << c.what;
      continue;
    }
    EXPECT_EQ(r.out.size(), 0u) << c.what;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.what << "\n" << r.err;
    // One short line, whatever the script held.
    EXPECT_LT(r.err.size(), 300u) << c.what;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << c.what;
  }
}

// A script with no events runs no tick: nothing written, nothing said.
TEST(FilterBadInput, EmptyScriptIsAScriptWithoutEvents) {
  const std::string clip = Clip("clip4x4e", 4 * 4 * 3 * 3);
  const std::string empty = Temp("events_empty"), comments = Temp("events_comments");
  WriteFile(empty, std::string());
  WriteFile(comments, std::string("# nothing yet\n\n   \n"));
  for (const std::string& script : {std::string("/dev/null"), empty, comments}) {
    const Result r = Filter("--size 4x4 --script " + script, clip);
    EXPECT_EQ(r.status, 0) << script << "\n" << r.err;
    EXPECT_EQ(r.out.size(), 0u) << script;
    EXPECT_EQ(r.err, "") << script;
  }
}

// A script that arrives through a pipe is run as it comes; a bad line after output
// began stops the run there, with the frames written so far whole.
TEST(FilterBadInput, LateScriptErrorThroughAPipeKeepsTheFramesWritten) {
  const std::string clip = Clip("clip4x4p", 4 * 4 * 3 * 5, 3);
  const std::string fifo = Temp("events_fifo");
  std::remove(fifo.c_str());
  ASSERT_EQ(Shell("mkfifo " + fifo), 0);
  const Result r = Filter(
      "--size 4x4 --effect negative --script " + fifo, clip,
      "(printf 'tick\\ntick-noframe\\ntick\\n# then\\nmode +-5\\ntick\\n' > " + fifo + " &); ");
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_EQ(r.out.size(), 3u * 48);
  EXPECT_NE(r.err.find("script line 5: 'mode +-5'"), std::string::npos) << r.err;
  std::remove(fifo.c_str());
}

// A file-size limit is a failed write: a message, exit 1, and the file holds whole
// pictures only.
TEST(FilterBadInput, FileSizeLimitIsAFailedWrite) {
  const size_t frame = 64 * 48 * 3;
  const std::string clip = Clip("clip64x48f", frame * 20, 4);
  const Result all = Filter("--size 64x48 --effect sepia", clip);
  ASSERT_EQ(all.status, 0);
  // 100 blocks (of 512 or 1024 bytes, as the shell counts them) end inside a
  // picture.
  const Result r = Filter("--size 64x48 --effect sepia", clip, "ulimit -f 100; ");
  EXPECT_EQ(r.status, 1) << r.err;
  const size_t pictures = r.out.size() / frame;
  EXPECT_EQ(r.out.size() % frame, 0u);
  EXPECT_GE(pictures, 5u);
  EXPECT_LT(pictures, 20u);
  EXPECT_NE(r.err.find("cannot write output after " + std::to_string(pictures) +
                       " ticks: File too large"),
            std::string::npos)
      << r.err;
  EXPECT_TRUE(r.out == all.out.substr(0, r.out.size())) << "not the pictures of a whole run";
}

// Every complete frame before a truncated one is written, exactly as a run over
// only the complete frames writes it, and the run fails.
TEST(FilterBadInput, TruncatedLastFrameKeepsEveryCompleteFrame) {
  struct Case {
    const char* format;
    size_t width;
    size_t frameBytes;
  };
  for (Case c : {Case{"bgr24", 5, 5 * 3 * 3}, Case{"yuyv422", 6, 6 * 3 * 2}}) {
    for (size_t extra : {size_t{1}, size_t{7}, size_t{15}, c.frameBytes - 1}) {
      for (const char* effect : {"plain", "afterimage", "sway"}) {
        const std::string args =
            "--size " + std::to_string(c.width) + "x3 --format " + c.format + " --effect " + effect;
        const Result whole = Filter(args, Clip("whole", c.frameBytes * 6, 9));
        ASSERT_EQ(whole.status, 0) << whole.err;
        ASSERT_EQ(whole.out.size(), 6u * c.width * 3 * 3);
        const Result cut = Filter(args, Clip("cut", c.frameBytes * 6 + extra, 9));
        EXPECT_EQ(cut.status, 1) << args << " +" << extra;
        EXPECT_EQ(cut.out, whole.out) << args << " +" << extra;
        EXPECT_NE(cut.err.find("inside frame 7 (" + std::to_string(extra) + " of"),
                  std::string::npos)
            << cut.err;
      }
    }
  }
  // A clip shorter than one frame writes nothing; an empty one ends cleanly.
  const Result none = Filter("--size 5x3", Clip("short", 10));
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.out.size(), 0u);
  const Result empty = Filter("--size 5x3", "/dev/null");
  EXPECT_EQ(empty.status, 0);
  EXPECT_EQ(empty.out.size(), 0u);
  EXPECT_EQ(empty.err, "");
}

TEST(FilterBadInput, TruncatedFrameUnderAScript) {
  const std::string script = Temp("events_cut");
  WriteFile(script, std::string("tick\ntick-noframe\ntick-short 4\ntick\ntick\n"));
  const Result r = Filter("--size 2x2 --script " + script, Clip("cut2x2", 12 * 2 + 5));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out.size(), 3u * 12);  // tick, tick-noframe, tick-short; the next tick has no frame
  EXPECT_NE(r.err.find("inside frame 3 (5 of 12 bytes)"), std::string::npos) << r.err;
}

// A read error is not the end of the clip.
TEST(FilterBadInput, UnreadableInputFailsWithAMessage) {
  const Result r = Filter("--size 4x4", "/");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out.size(), 0u);
  EXPECT_NE(r.err.find("cannot read frame 1"), std::string::npos) << r.err;
}

TEST(FilterBadInput, ExtremeButValidSizesRun) {
  for (const char* size : {"65535x1", "1x65535", "1x1"}) {
    const std::string args = std::string("--size ") + size;
    size_t w = 0, h = 0;
    std::sscanf(size, "%zux%zu", &w, &h);
    const std::vector<uint8_t> clip = PatternBytes(w * h * 3 * 3, 4);
    WriteFile(Temp("extreme"), clip);
    const Result r = Filter(args, Temp("extreme"));
    EXPECT_EQ(r.status, 0) << size << r.err;
    EXPECT_EQ(r.out, std::string(clip.begin(), clip.end())) << size;
  }
}

// The store needs about eleven pictures; sizes whose pictures the machine cannot hold
// are refused with the size and the need before any output, rather than left to
// the kernel's out-of-memory killer.
TEST(FilterBadInput, PicturesTheMachineCannotHoldExitTwoBeforeOutput) {
#if LUMIFLIC_SANITIZED
  GTEST_SKIP() << "the sanitizers reserve more address space than any limit here allows";
#endif
  struct Case {
    const char* args;
    const char* limit;  // shell before the filter
    const char* says;
  };
  // 65534x32768 YUY2 is about the largest frame whose length fits 32 bits: its
  // pictures and the frame read into need 56 GiB.
  const Case cases[] = {
      {"--size 65534x32768 --format yuyv422", "ulimit -v 2097152; ", "ulimit -v"},
      {"--size 4096x4096", "ulimit -v 262144; ", "ulimit -v"},
      {"--size 65535x21845", "ulimit -v 4194304; ", "ulimit -v"},
  };
  for (const Case& c : cases) {
    const Result r = Filter(c.args, Clip("tiny", 100), c.limit);
    EXPECT_EQ(r.status, 2) << c.args;
    EXPECT_EQ(r.out.size(), 0u) << c.args;
    const std::string size = std::string(c.args).substr(7, std::string(c.args).find(' ', 7) - 7);
    EXPECT_NE(r.err.find("--size " + size + ": the pictures of this size need "), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
  // Without an address-space limit the machine's own memory is the bound.
  if (double(sysconf(_SC_PHYS_PAGES)) * double(sysconf(_SC_PAGESIZE)) >= 67.2 * (1 << 30)) {
    GTEST_SKIP() << "this machine holds 67.2 GiB";
  }
  const Result r = Filter("--size 65534x32768 --format yuyv422", Clip("tiny", 100));
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out.size(), 0u);
  EXPECT_NE(r.err.find("67.2 GiB of memory"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("this machine has"), std::string::npos) << r.err;
}

TEST(FilterBadInput, A4096x4096StreamRuns) {
  const size_t frame = size_t{4096} * 4096 * 3;
  const Result r = Filter("--size 4096x4096 --effect afterimage", Clip("big", frame * 2, 5));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.size(), frame * 2);
}

// A reader that goes away: a message and exit 1, never death by SIGPIPE, and the
// filter stops instead of reading the rest of its input.
TEST(FilterBadInput, ClosedOutputPipeStopsCleanly) {
  const std::string clip = Clip("clip64x48", 64 * 48 * 3 * 400, 2);
  const std::string script = Temp("events_pipe");
  std::string events;
  for (int i = 0; i < 400; ++i) events += i % 3 == 0 ? "tick-noframe\ntick\n" : "tick\n";
  WriteFile(script, events);
  struct Case {
    const char* extra;
    const char* reader;
  };
  for (Case c :
       {Case{"", "true"}, Case{"", "head -c 1"}, Case{"", "head -c 9216"},
        Case{"--effect woodcut", "head -c 100000"}, Case{"--script SCRIPT", "head -c 50000"}}) {
    std::string extra = c.extra;
    if (const size_t at = extra.find("SCRIPT"); at != std::string::npos) {
      extra.replace(at, 6, script);
    }
    const std::string err = Temp("pipe_err"), status = Temp("pipe_status");
    Shell("(" LUMIFLIC_FILTER_BIN " --size 64x48 " + extra + " < " + clip + " 2> " + err +
          "; echo $? > " + status + ") | " + c.reader + " > /dev/null");
    EXPECT_EQ(ReadFile(status), "1\n") << c.reader << " " << extra;
    EXPECT_NE(ReadFile(err).find("cannot write output"), std::string::npos)
        << c.reader << ": " << ReadFile(err);
  }
}

TEST(FilterBadInput, FailedWritesAreReported) {
  const std::string clip = Clip("clip4x4w", 4 * 4 * 3 * 3);
  for (const char* redirect : {"> /dev/full", ">&-"}) {
    const std::string err = Temp("write_err");
    const int status =
        Shell(LUMIFLIC_FILTER_BIN " --size 4x4 < " + clip + " " + redirect + " 2> " + err);
    EXPECT_EQ(status, 1) << redirect;
    EXPECT_NE(ReadFile(err).find("cannot write output"), std::string::npos) << ReadFile(err);
  }
}

}  // namespace
}  // namespace lumiflic
