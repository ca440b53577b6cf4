#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "effects/keys.h"
#include "pipeline/effect_state.h"
#include "pipeline/frame_store.h"

namespace lumiflic::filter {

enum class InputFormat { kBgr24, kYuyv422 };

struct Options {
  uint16_t width = 0;
  uint16_t height = 0;
  InputFormat format = InputFormat::kBgr24;
  EffectMode effect = EffectMode::kPlain;
  std::optional<Region> region;
  std::string scriptPath;
  bool help = false;

  // Bytes of one input frame in the chosen format.
  uint64_t FrameBytes() const {
    return uint64_t{width} * height * (format == InputFormat::kBgr24 ? 3 : 2);
  }
};

enum class EventKind {
  kTick,         // read a frame, run one tick with it
  kTickNoFrame,  // a tick on which no frame arrives
  kTickShort,    // read a frame, hand over only its first `count` bytes
  kMode,
  kKeyDown,
  kKeyUp,
  kReregister,
  kRegion,
};

struct Event {
  EventKind kind = EventKind::kTick;
  int line = 0;
  uint32_t count = 0;                // kTickShort
  int8_t mode = 0;                   // kMode
  EffectKey key = EffectKey::kNone;  // kKeyDown, kKeyUp
  Region region;                     // kRegion
};

// Each parser returns an error message naming the bad value, or nothing.
std::optional<std::string> ParseOptions(const std::vector<std::string>& args, Options& out);
std::optional<std::string> ParseScript(std::string_view text, const Options& options,
                                       std::vector<Event>& out);

const char* Usage();

// Runs the pipeline over the frames of `in` and writes every tick's picture to
// `out`. Returns the exit status: 0 at a frame boundary, 1 on a truncated frame or
// a failed write.
int RunFilter(const Options& options, const std::vector<Event>* script, std::FILE* in,
              std::FILE* out, std::FILE* err);

}  // namespace lumiflic::filter
