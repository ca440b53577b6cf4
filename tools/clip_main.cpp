// lumiflic-clip: writes a deterministic raw test clip (rows top-down) to standard output.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/clip_scene.h"

namespace {

void Usage() {
  std::fputs("usage: lumiflic-clip --size WxH --frames N [--format bgr24|yuyv422]\n", stderr);
}

}  // namespace

int main(int argc, char** argv) {
  unsigned width = 0, height = 0;
  long frames = -1;
  bool yuyv = false;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string opt = argv[i], val = argv[i + 1];
    // Both numbers must parse; otherwise no branch below matches and the usage text ends the run.
    if (opt == "--size" && std::sscanf(val.c_str(), "%ux%u", &width, &height) == 2) continue;
    if (opt == "--frames") {
      frames = std::strtol(val.c_str(), nullptr, 10);
      continue;
    }
    if (opt == "--format" && (val == "bgr24" || val == "yuyv422")) {
      yuyv = val == "yuyv422";
      continue;
    }
    Usage();
    return 2;
  }
  // `frames` starts at -1, so leaving out --frames is refused, while 0 is valid and writes
  // nothing. Sizes start at 0 for the same reason.
  if (width < 2 || height < 2 || width > 8192 || height > 8192 || frames < 0) {
    Usage();
    return 2;
  }
  // One row is reused throughout: at width 640 it holds 1280 bytes for yuyv422 or 1920 for bgr24.
  std::vector<uint8_t> row(size_t{width} * (yuyv ? 2 : 3));
  for (long f = 0; f < frames; ++f) {
    for (unsigned y = 0; y < height; ++y) {
      lumiflic::ClipRow(row.data(), width, height, f, y, yuyv);
      if (std::fwrite(row.data(), 1, row.size(), stdout) != row.size()) return 1;
    }
  }
  // Buffered bytes may fail only here, so the flush decides the exit code.
  return std::fflush(stdout) == 0 ? 0 : 1;
}
