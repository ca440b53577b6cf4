/*
 * Checks how the memory limit of a control group is found and how it combines with the machine's
 * own memory. Each case builds a small directory tree, points a MemoryProbe at it in place of the
 * system's paths, and asks for the limit. The group's path comes from the self file, and the limit
 * files are looked up under the root by that path. The last test goes one level up, to the query
 * that also knows the real machine.
 */
#include "pipeline/machine_memory.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace lumiflic {
namespace {

namespace fs = std::filesystem;

// A control-group tree of its own: /proc/self/cgroup's lines and the limit files.
class GroupTree {
 public:
  GroupTree() {
    std::string pattern = ::testing::TempDir() + "cgroup_XXXXXX";
    // mkdtemp replaces the X's in the string itself, so dir_ is taken from pattern only
    // afterwards. ADD_FAILURE is used because the ASSERT macros return from the function, which a
    // constructor does not allow.
    if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    dir_ = pattern;
    probe_.cgroupRoot = dir_ + "/sys";
    probe_.selfCgroup = dir_ + "/self_cgroup";
  }
  ~GroupTree() { fs::remove_all(dir_); }

  void Write(const std::string& relative, const std::string& text) {
    const fs::path p = fs::path(probe_.cgroupRoot) / relative;
    fs::create_directories(p.parent_path());
    // The temporary stream closes at the end of the statement, so the text is on disk before a
    // probe reads it.
    std::ofstream(p) << text;
  }
  void SelfIn(const std::string& lines) { std::ofstream(probe_.selfCgroup) << lines; }
  const MemoryProbe& probe() const { return probe_; }

 private:
  std::string dir_;
  MemoryProbe probe_;
};

constexpr uint64_t kGiB = uint64_t{1} << 30;
constexpr const char* kV1Unlimited = "9223372036854771712\n";

struct GroupCase {
  const char* what;
  // Null leaves the self file unwritten, while an empty string writes it with no lines.
  const char* self;
  std::vector<std::pair<const char*, std::string>> files;
  uint64_t limit;
};

TEST(ControlGroupMemoryLimit, ReadsTheProcessOwnGroupInEitherHierarchy) {
  const std::string two = std::to_string(2 * kGiB) + "\n";
  const std::string three = std::to_string(3 * kGiB) + "\n";
  // The smallest limit on the way from the group up to the root wins: 3 GiB in a/b under 2 GiB in
  // a gives 2 GiB. A v2 "max" gives 0, but the v1 figure for no limit comes back as the number it
  // is, so a caller has to compare it with the machine's memory.
  const std::vector<GroupCase> cases = {
      {"v2 own group",
       "0::/user.slice/app\n",
       {{"user.slice/app/memory.max", two}, {"memory.max", "max\n"}},
       2 * kGiB},
      {"v2 no limit", "0::/app\n", {{"app/memory.max", "max\n"}}, 0},
      {"v2 parent's limit is smaller",
       "0::/a/b\n",
       {{"a/b/memory.max", three}, {"a/memory.max", two}},
       2 * kGiB},
      {"v2 in a namespace: own group is the root", "0::/\n", {{"memory.max", two}}, 2 * kGiB},
      {"v2 host path not mounted inside", "0::/docker/abc\n", {{"memory.max", two}}, 2 * kGiB},
      {"v1 memory hierarchy",
       "5:cpu,cpuacct:/x\n4:memory:/box/1\n0::/\n",
       {{"memory/box/1/memory.limit_in_bytes", two},
        {"memory/box/memory.limit_in_bytes", kV1Unlimited},
        {"memory/memory.limit_in_bytes", kV1Unlimited}},
       2 * kGiB},
      {"v1 memory among other controllers",
       "3:blkio,memory:/g\n",
       {{"memory/g/memory.limit_in_bytes", three}},
       3 * kGiB},
      {"v1 no limit",
       "4:memory:/g\n",
       {{"memory/g/memory.limit_in_bytes", kV1Unlimited},
        {"memory/memory.limit_in_bytes", kV1Unlimited}},
       9223372036854771712ull},
      {"v1 other controllers only: not a memory limit",
       "1:cpu:/g\n",
       {{"memory/g/memory.limit_in_bytes", two}},
       0},
      {"no cgroup file: the root's v2 limit", nullptr, {{"memory.max", two}}, 2 * kGiB},
      {"nothing there", "", {}, 0},
  };
  for (const GroupCase& c : cases) {
    GroupTree tree;
    if (c.self != nullptr) tree.SelfIn(c.self);
    for (const auto& [file, text] : c.files) tree.Write(file, text);
    EXPECT_EQ(ControlGroupMemoryLimit(tree.probe()), c.limit) << c.what;
  }
}

TEST(QueryMemoryLimits, AGroupLimitBelowTheMachineCountsAsItsMemory) {
  GroupTree tree;
  tree.SelfIn("4:memory:/small\n");
  tree.Write("memory/small/memory.limit_in_bytes", "1048576\n");
  EXPECT_EQ(QueryMemoryLimits(tree.probe()).physical, 1048576u);

  // A v1 "no limit" leaves the machine's own memory.
  GroupTree unlimited;
  unlimited.SelfIn("4:memory:/\n");
  unlimited.Write("memory/memory.limit_in_bytes", kV1Unlimited);
  // The real memory size differs from one machine to the next, so it is only bounded: above the 1
  // MiB of the first tree and below the v1 figure.
  const uint64_t machine = QueryMemoryLimits(unlimited.probe()).physical;
  EXPECT_GT(machine, 1048576u);
  EXPECT_LT(machine, 9223372036854771712ull);
}

}  // namespace
}  // namespace lumiflic
