// The filter program over a long scripted run: every mode in turn, region changes,
// re-registrations, keys, and ticks with, without and with short frames. Its peak
// resident memory after 100,000 ticks is that of a 1,000-tick run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/cycle_fixture.h"

namespace lumiflic {
namespace {

constexpr int kWidth = 64, kHeight = 48;

std::string Temp(const std::string& name) {
  return ::testing::TempDir() + "reliability_soak_" + name;
}

// One event a tick, a frame read on every 50th. From tick `ticking` on, each tick
// is replaced by a key release of the same length that changes nothing, so that a
// shorter run has the same script, event for event. Written out a line at a time:
// a spawned program starts from its parent's resident memory.
size_t WriteSoakScript(const std::string& path, long ticks, long ticking) {
  std::mt19937 random(11);
  std::ofstream out(path);
  size_t bytes = 0;
  std::string s;
  auto flush = [&] {
    out << s;
    bytes += s.size();
    s.clear();
  };
  static const char* const kKeys[] = {"LEFT", "RIGHT", "R", "G", "B"};
  auto tick = [&](long t, const std::string& event) {
    s += t < ticking ? event : "key-up " + std::string(event.size() - 8, ' ') + "G";
    s += "\n";
  };
  for (long t = 0; t < ticks; ++t) {
    if (t % 37 == 0) s += "mode " + std::to_string((t / 37) % 14 - 1) + "\n";
    if (t % 101 == 0) {
      s += "region " + std::to_string(random() % (kWidth + 1)) + " " +
           std::to_string(random() % (kHeight + 1)) + " " +
           std::to_string(random() % (kWidth + 1)) + " " +
           std::to_string(random() % (kHeight + 1)) + "\n";
    }
    if (t % 997 == 500) s += "reregister\n";
    if (t % 7 == 3) {
      s += std::string(random() % 2 ? "key-down " : "key-up ") + kKeys[random() % 5] + "\n";
    }
    if (t % 50 != 0) {
      tick(t, "tick-noframe");
    } else if (t % 150 == 0) {
      tick(t, "tick-short " + std::to_string(10000 + random() % (kWidth * kHeight * 3 - 10000)));
    } else {
      tick(t, "tick    ");  // padded to the length of its stand-in
    }
    flush();
  }
  return bytes;
}

struct FilterRun {
  int status = -1;
  long maxRssKb = 0;
  std::string err;
};

// Runs the filter on `input` with `script`, output to /dev/null; `wrapper` runs it
// (valgrind and its options), if given. fork and exec rather than posix_spawn,
// whose child shares this process's memory until the exec and so inherits its
// peak; a forked child starts from this process's resident memory only.
FilterRun Filter(const std::string& script, const std::string& input,
                 std::vector<std::string> wrapper = {}) {
  const std::string err = Temp("err");
  const std::string size = std::to_string(kWidth) + "x" + std::to_string(kHeight);
  std::vector<std::string> args = std::move(wrapper);
  for (const char* a : {LUMIFLIC_FILTER_BIN, "--size"}) args.emplace_back(a);
  args.insert(args.end(), {size, "--script", script});
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  FilterRun r;
  const pid_t pid = fork();
  if (pid < 0) return r;
  if (pid == 0) {
    const int in = open(input.c_str(), O_RDONLY);
    const int out = open("/dev/null", O_WRONLY);
    const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || e < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(e, 2) < 0) {
      _exit(127);
    }
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return r;
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.maxRssKb = usage.ru_maxrss;
  std::ifstream f(err);
  r.err.assign(std::istreambuf_iterator<char>(f), {});
  return r;
}

// A clip with a frame for every 50th of `ticks`, written a frame at a time: a
// spawned program inherits its parent's peak.
std::string SoakClip(const std::string& name, long ticks) {
  const std::string clip = Temp(name);
  const size_t frame = size_t{kWidth} * kHeight * 3;
  std::ofstream out(clip, std::ios::binary);
  for (long f = 0; f < ticks / 50; ++f) {
    const auto bytes = testing::PatternBytes(frame, static_cast<unsigned>(f));
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(frame));
  }
  return clip;
}

TEST(FilterSoak, HundredThousandTicksNeedNoMoreMemoryThanAThousand) {
  constexpr long kTicks = 100000;
  const std::string clip = SoakClip("clip", kTicks);
  long rss[2] = {0, 0};
  const long ticking[2] = {1000, kTicks};
  size_t scriptBytes[2] = {0, 0};
  for (int i = 0; i < 2; ++i) {
    const std::string script = Temp("script" + std::to_string(i));
    scriptBytes[i] = WriteSoakScript(script, kTicks, ticking[i]);
    const FilterRun r = Filter(script, clip);
    ASSERT_EQ(r.status, 0) << r.err;
    rss[i] = r.maxRssKb;
  }
  EXPECT_EQ(scriptBytes[0], scriptBytes[1]);
  RecordProperty("peak_rss_kb_1000_ticks", static_cast<int>(rss[0]));
  RecordProperty("peak_rss_kb_100000_ticks", static_cast<int>(rss[1]));
  std::printf("peak resident: %ld kB over 1,000 ticks, %ld kB over 100,000 (script %zu bytes)\n",
              rss[0], rss[1], scriptBytes[1]);
#if !LUMIFLIC_SANITIZED
  // Peaks differ by some 100 kB from run to run (which pages of the stream buffers
  // and the stack get touched); a leak of 6 bytes a tick over the 99,000 extra
  // ticks would be more than this. The exact heap count is lumiflic-soak's.
  EXPECT_LE(rss[1] - rss[0], 512);
#endif
}

long StatusKb(pid_t pid, const char* field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::strlen(field)));
  }
  return -1;
}

// A script that never ends, fed by another program, with frames that never end:
// the filter runs it as it comes, and its memory stays where it started.
TEST(FilterSoak, EndlessScriptKeepsMemoryFlat) {
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    execl("/bin/bash", "bash", "-c",
          "exec \"$0\" --size 4x4 --script <(yes tick) < /dev/zero > /dev/null 2> /dev/null",
          LUMIFLIC_FILTER_BIN, static_cast<char*>(nullptr));
    _exit(127);
  }
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const long start = StatusKb(pid, "VmRSS:");
  long peak = start;
  for (int i = 0; i < 20 && start > 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    peak = StatusKb(pid, "VmHWM:");
    // A growing script would be gigabytes by now; stop before it is.
    if (peak < 0 || peak > 20 * start) break;
  }
  // Bytes read so far, script and frames: the run was going on all along.
  long long read = -1;
  {
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    std::string key;
    while (io >> key && key != "rchar:") {
    }
    io >> read;
  }
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_GT(start, 0) << "the filter did not run";
  std::printf("resident after 1 s: %ld kB; peak after 11 s: %ld kB (ratio %.3f); %lld bytes read\n",
              start, peak, double(peak) / double(start), read);
  RecordProperty("endless_script_peak_ratio_permille", static_cast<int>(1000 * peak / start));
  EXPECT_GT(read, 10'000'000);
  EXPECT_LE(double(peak) / double(start), 1.1);
}

TEST(FilterSoak, ValgrindCleanOverFiveThousandTicks) {
#if LUMIFLIC_SANITIZED || !defined(LUMIFLIC_VALGRIND)
  GTEST_SKIP() << "needs valgrind and a build without the sanitizers";
#else
  constexpr long kTicks = 5000;
  const std::string clip = SoakClip("vg_clip", kTicks);
  const std::string script = Temp("vg_script");
  WriteSoakScript(script, kTicks, kTicks);
  const FilterRun r = Filter(script, clip,
                             {LUMIFLIC_VALGRIND, "--error-exitcode=99", "--leak-check=full",
                              "--errors-for-leak-kinds=all", "--quiet"});
  EXPECT_EQ(r.status, 0) << r.err;
#endif
}

}  // namespace
}  // namespace lumiflic
