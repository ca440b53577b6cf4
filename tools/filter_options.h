#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "background/background_stage.h"
#include "effects/keys.h"
#include "pipeline/effect_state.h"
#include "pipeline/frame_store.h"
#include "pipeline/store_size.h"

namespace lumiflic {
class LoopbackSyscalls;
}

namespace lumiflic::filter {

// --virtual-camera's value for the PipeWire camera node instead of a device.
inline constexpr char kPipeWireVirtualCamera[] = "pipewire";

enum class InputFormat { kBgr24, kYuyv422 };

struct Options {
  uint16_t width = 0;
  uint16_t height = 0;
  InputFormat format = InputFormat::kBgr24;
  EffectMode effect = EffectMode::kPlain;
  std::optional<Region> region;
  // The background stage (--background as-is|blur|replace[=FILE]); the picture is
  // read when the run starts.
  BackgroundChoice background = BackgroundChoice::kAsIs;
  std::string backgroundPicture;
  std::string scriptPath;
  // The v4l2loopback device the pictures go to instead of standard output, or
  // kPipeWireVirtualCamera for a PipeWire camera node, paced at `fps` frames a
  // second (--virtual-camera DEVICE|pipewire, --fps N).
  std::string virtualCamera;
  int fps = 30;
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

// The longest script line, not counting a comment. Every event fits many times
// over; the bound keeps a script without line breaks from taking memory.
constexpr size_t kMaxScriptLine = 4096;

// Each parser returns an error message naming the bad value, or nothing.
std::optional<std::string> ParseOptions(const std::vector<std::string>& args, Options& out);
// One script line without its line break; `out` stays empty for a blank line or a
// comment.
std::optional<std::string> ParseScriptLine(std::string_view line, int lineNo,
                                           const Options& options, std::optional<Event>& out);
// A whole script held in memory.
std::optional<std::string> ParseScript(std::string_view text, const Options& options,
                                       std::vector<Event>& out);

std::string Usage();

// Why the machine cannot hold the pictures of this run, or nothing when it can.
std::optional<std::string> MemoryRefusal(const Options& options, const MemoryLimits& limits);

// Events one at a time, from wherever they come.
class EventSource {
 public:
  // The next event; false at the end of the script, or on an error, which then
  // leaves its message in `error`.
  virtual bool Next(Event& out, std::string& error) = 0;

 protected:
  ~EventSource() = default;
};

class EventList final : public EventSource {
 public:
  explicit EventList(const std::vector<Event>& events) : events_(events) {}
  bool Next(Event& out, std::string&) override {
    if (next_ == events_.size()) return false;
    out = events_[next_++];
    return true;
  }

 private:
  const std::vector<Event>& events_;
  size_t next_ = 0;
};

// A script read as it arrives, line by line, so that memory does not grow with
// the script: from a descriptor (a file, or a pipe fed by another program), or
// from text in memory. A byte-order mark at the start is skipped.
class ScriptReader final : public EventSource {
 public:
  ScriptReader(int fd, std::string name, const Options& options);
  ScriptReader(std::string_view text, const Options& options);
  bool Next(Event& out, std::string& error) override;

 private:
  bool Fill(std::string& error);

  int fd_ = -1;
  std::string name_;
  std::string_view text_;
  const Options& options_;
  std::vector<char> buffer_;
  size_t pos_ = 0;
  size_t end_ = 0;
  bool ended_ = false;
  std::string line_;
  int lineNo_ = 0;
};

// Runs the pipeline over the frames read from descriptor `in` and writes every
// tick's picture to descriptor `out`; a descriptor that is non-blocking is waited
// on. Returns the exit status: 0 at a frame boundary, 1 on a truncated frame or a
// failed write, 2 for a bad script line or pictures the machine cannot hold.
// With a virtual camera the pictures go to the device through `devices` (the
// kernel's when null) instead of `out`; the run exits 1 when the device fails.
int RunFilter(const Options& options, EventSource* script, int in, int out, std::FILE* err,
              LoopbackSyscalls* devices = nullptr);
int RunFilter(const Options& options, const std::vector<Event>* script, int in, int out,
              std::FILE* err);

}  // namespace lumiflic::filter
