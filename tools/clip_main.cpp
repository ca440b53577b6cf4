// lumiflic-clip: writes a deterministic raw test clip (rows top-down) to standard output.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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
  if (width < 2 || height < 2 || width > 8192 || height > 8192 || frames < 0) {
    Usage();
    return 2;
  }
  std::vector<uint8_t> row(size_t{width} * (yuyv ? 2 : 3));
  for (long f = 0; f < frames; ++f) {
    // A gradient background with a square that moves one step a frame.
    const unsigned side = height / 4, sx = (f * 7) % (width - side), sy = (f * 3) % (height - side);
    for (unsigned y = 0; y < height; ++y) {
      for (unsigned x = 0; x < width; ++x) {
        const bool inSquare = x >= sx && x < sx + side && y >= sy && y < sy + side;
        const uint8_t b = inSquare ? 40 : static_cast<uint8_t>(x * 255 / width);
        const uint8_t g = inSquare ? 200 : static_cast<uint8_t>(y * 255 / height);
        const uint8_t r = inSquare ? 230 : static_cast<uint8_t>((x + y + f) & 0xFF);
        if (!yuyv) {
          row[3 * x] = b, row[3 * x + 1] = g, row[3 * x + 2] = r;
        } else {
          const uint8_t luma = static_cast<uint8_t>((30 * r + 59 * g + 11 * b) / 100);
          row[2 * x] = luma;
          row[2 * x + 1] =
              static_cast<uint8_t>((x & 1) == 0 ? 128 + (b - luma) / 2 : 128 + (r - luma) / 2);
        }
      }
      if (std::fwrite(row.data(), 1, row.size(), stdout) != row.size()) return 1;
    }
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}
