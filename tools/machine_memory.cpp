#include "tools/machine_memory.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>

namespace lumiflic {

namespace {

// A number read from the start of a file, or 0 (no limit there, "max", no file).
uint64_t ReadNumber(const char* path) {
  std::FILE* f = std::fopen(path, "r");
  if (f == nullptr) return 0;
  unsigned long long v = 0;
  if (std::fscanf(f, "%llu", &v) != 1) v = 0;
  std::fclose(f);
  return v;
}

}  // namespace

MemoryLimits QueryMemoryLimits() {
  MemoryLimits limits;
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (pages > 0 && pageSize > 0) limits.physical = uint64_t(pages) * uint64_t(pageSize);
  const uint64_t group = ReadNumber("/sys/fs/cgroup/memory.max");
  if (group != 0 && (limits.physical == 0 || group < limits.physical)) limits.physical = group;

  rlimit as{};
  if (getrlimit(RLIMIT_AS, &as) == 0 && as.rlim_cur != RLIM_INFINITY) {
    // The limit counts what is mapped already: code, libraries, stacks.
    std::FILE* f = std::fopen("/proc/self/statm", "r");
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
