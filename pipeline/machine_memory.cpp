#include "pipeline/machine_memory.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string_view>

namespace lumiflic {

namespace {

// A number read from the start of a file, or 0 (no limit there, "max", no file).
uint64_t ReadNumber(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "re");
  if (f == nullptr) return 0;
  unsigned long long v = 0;
  if (std::fscanf(f, "%llu", &v) != 1) v = 0;
  std::fclose(f);
  return v;
}

uint64_t Smaller(uint64_t a, uint64_t b) {
  if (a == 0) return b;
  if (b == 0) return a;
  return a < b ? a : b;
}

// The smallest `file` in `dir`+`group` and every group above it up to `dir`. A
// container that sees its own group as the root (a cgroup namespace, or a host
// path that is not mounted inside) finds the limit in `dir` itself.
uint64_t SmallestOnPath(const std::string& dir, std::string_view group, const char* file) {
  uint64_t smallest = 0;
  while (true) {
    while (!group.empty() && group.back() == '/') group.remove_suffix(1);
    smallest = Smaller(smallest, ReadNumber(dir + std::string(group) + "/" + file));
    if (group.empty()) break;
    const size_t slash = group.rfind('/');
    group = slash == std::string_view::npos ? std::string_view() : group.substr(0, slash);
  }
  return smallest;
}

bool ListsMemory(std::string_view controllers) {
  while (!controllers.empty()) {
    const size_t comma = controllers.find(',');
    if (controllers.substr(0, comma) == "memory") return true;
    if (comma == std::string_view::npos) break;
    controllers.remove_prefix(comma + 1);
  }
  return false;
}

}  // namespace

uint64_t ControlGroupMemoryLimit(const MemoryProbe& probe) {
  // Lines of "id:controllers:path"; v2 has id 0 and no controllers.
  std::ifstream groups(probe.selfCgroup);
  std::string line;
  std::string v1Path, v2Path;
  bool v1 = false, v2 = false;
  while (std::getline(groups, line)) {
    const size_t a = line.find(':');
    const size_t b = a == std::string::npos ? a : line.find(':', a + 1);
    if (b == std::string::npos) continue;
    const std::string_view controllers = std::string_view(line).substr(a + 1, b - a - 1);
    const std::string path = line.substr(b + 1);
    if (line.compare(0, a, "0") == 0 && controllers.empty()) {
      v2 = true;
      v2Path = path;
    } else if (ListsMemory(controllers)) {
      v1 = true;
      v1Path = path;
    }
  }
  uint64_t limit = 0;
  if (v1) {
    // v1 mounts the memory hierarchy in a folder of its own under the root; v1's
    // "no limit" is a huge number, which any real memory size undercuts.
    limit = Smaller(limit,
                    SmallestOnPath(probe.cgroupRoot + "/memory", v1Path, "memory.limit_in_bytes"));
  }
  if (v2) limit = Smaller(limit, SmallestOnPath(probe.cgroupRoot, v2Path, "memory.max"));
  if (!v1 && !v2) limit = ReadNumber(probe.cgroupRoot + "/memory.max");
  return limit;
}

MemoryLimits QueryMemoryLimits(const MemoryProbe& probe) {
  MemoryLimits limits;
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (pages > 0 && pageSize > 0) limits.physical = uint64_t(pages) * uint64_t(pageSize);
  limits.physical = Smaller(limits.physical, ControlGroupMemoryLimit(probe));

  rlimit as{};
  if (getrlimit(RLIMIT_AS, &as) == 0 && as.rlim_cur != RLIM_INFINITY) {
    // The limit counts what is mapped already: code, libraries, stacks.
    std::FILE* f = std::fopen("/proc/self/statm", "re");
    unsigned long long mapped = 0;
    if (f != nullptr) {
      if (std::fscanf(f, "%llu", &mapped) != 1) mapped = 0;
      std::fclose(f);
    }
    const uint64_t used = mapped * uint64_t(pageSize > 0 ? pageSize : 4096);
    // 1 byte left rather than 0, which would read as no limit.
    limits.addressSpace = as.rlim_cur > used ? as.rlim_cur - used : 1;
  }
  return limits;
}

}  // namespace lumiflic
