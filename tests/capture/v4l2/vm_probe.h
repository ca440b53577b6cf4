#pragma once
// What the programs run inside the test machine share: one printed line a check,
// counted for the verdict, the clock, and vivid's unplug button. Header-only, as
// those programs are linked statically from their own list of sources.
#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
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

// Presses vivid's "Disconnect" button, found by its name.
inline bool PressDisconnect(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK);
  if (fd < 0) return false;
  bool pressed = false;
  v4l2_queryctrl q{};
  q.id = V4L2_CTRL_FLAG_NEXT_CTRL;
  while (::ioctl(fd, VIDIOC_QUERYCTRL, &q) == 0) {
    if (std::strcmp(reinterpret_cast<const char*>(q.name), "Disconnect") == 0) {
      v4l2_control c{q.id, 0};
      pressed = ::ioctl(fd, VIDIOC_S_CTRL, &c) == 0;
      std::printf("pressed control 0x%x \"Disconnect\": %s\n", q.id, pressed ? "yes" : "no");
      break;
    }
    q.id |= V4L2_CTRL_FLAG_NEXT_CTRL;
  }
  ::close(fd);
  return pressed;
}

}  // namespace lumiflic::vm_probe
