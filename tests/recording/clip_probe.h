#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace lumiflic::testing {

// What a player finds in a clip, read back through libavformat and libavcodec.
struct ClipProbe {
  bool opened = false;
  std::string format;  // the demuxer's names, "matroska,webm"
  std::string codec;   // "vp8"
  int width = 0;
  int height = 0;
  int64_t durationMs = 0;
  std::vector<int64_t> ptsMs;
  std::vector<std::vector<uint8_t>> pictures;  // bottom-up BGR, as the store holds them
  int decodeErrors = 0;
};

ClipProbe ProbeClip(const std::filesystem::path& path);

}  // namespace lumiflic::testing
