#pragma once
// What the programs run inside the test machine share: one printed line a check,
// counted for the verdict, and the clock. Header-only, as those programs are
// linked statically from their own list of sources.
#include <time.h>

#include <cstdio>
#include <string>

namespace lumiflic::vm_probe {

inline int failures = 0;

inline void Check(bool ok, const std::string& what) {
  std::printf("%s: %s\n", ok ? "ok" : "FAIL", what.c_str());
  std::fflush(stdout);
  if (!ok) ++failures;
}

inline double NowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

inline void SleepMs(int ms) {
  timespec t{ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&t, nullptr);
}

}  // namespace lumiflic::vm_probe
