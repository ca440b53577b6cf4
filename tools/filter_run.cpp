#include <cerrno>
#include <cstring>

#include "effects/effects.h"
#include "effects/keys.h"
#include "pipeline/frame_cycle.h"
#include "tools/filter_options.h"

namespace lumiflic::filter {

namespace {

enum class ReadResult { kFrame, kEnd, kTruncated, kError };

// The pipeline's outward calls for a run over a stream: the grab hands over the
// frame read for this tick, the repaint writes output top-down.
class StreamCycle : public FrameCycleCalls {
 public:
  StreamCycle(FrameStore& store, std::FILE* out, std::FILE* err)
      : store_(store), out_(out), err_(err) {}

  void Offer(const uint8_t* data, uint32_t length) {
    pending_ = data;
    pendingLength_ = length;
  }

  void GrabFrame() override {
    if (pending_ == nullptr) return;
    const uint8_t* data = pending_;
    pending_ = nullptr;
    OnFrameArrived(store_, data, pendingLength_, *this);
  }

  void NotifyBaseRegistered() override {
    std::fprintf(err_, "lumiflic-filter: tick %llu: base registered\n",
                 static_cast<unsigned long long>(tick_ + 1));
  }

  void RepaintNow() override {
    ++tick_;
    if (failed_) return;
    const size_t row = store_.RowBytes();
    for (int32_t y = 0; y < store_.height; ++y) {
      if (std::fwrite(store_.Row(store_.output, y), 1, row, out_) != row) {
        failed_ = true;
        error_ = errno;
        return;
      }
    }
  }

  bool failed() const { return failed_; }
  int error() const { return error_; }
  uint64_t ticks() const { return tick_; }

 private:
  FrameStore& store_;
  std::FILE* out_;
  std::FILE* err_;
  const uint8_t* pending_ = nullptr;
  uint32_t pendingLength_ = 0;
  uint64_t tick_ = 0;
  bool failed_ = false;
  int error_ = 0;
};

// Reads one frame into `frame` in the camera's layout: bgr24 rows arrive top-down
// and are stored bottom-up, as a 24-bit camera delivers them; YUY2 stays as is.
ReadResult ReadFrame(const Options& o, std::FILE* in, PictureBuffer& frame, size_t& got) {
  got = 0;
  if (o.format == InputFormat::kYuyv422) {
    got = std::fread(frame.data(), 1, frame.size(), in);
  } else {
    const size_t row = size_t{o.width} * 3;
    for (size_t r = 0; r < o.height; ++r) {
      const size_t n = std::fread(frame.data() + (o.height - 1 - r) * row, 1, row, in);
      got += n;
      if (n != row) break;
    }
  }
  if (got == frame.size()) return ReadResult::kFrame;
  // A failed read is not the end of the clip.
  if (std::ferror(in)) return ReadResult::kError;
  return got == 0 ? ReadResult::kEnd : ReadResult::kTruncated;
}

}  // namespace

int RunFilter(const Options& options, const std::vector<Event>* script, std::FILE* in,
              std::FILE* out, std::FILE* err) {
  const VideoFormat format = options.format == InputFormat::kBgr24
                                 ? MakeBgr24Format(options.width, options.height)
                                 : MakeYuy2Format(options.width, options.height);
  FrameStore store;
  if (ConfigureFrameStore(store, format) != ConfigureResult::kOk) {
    std::fprintf(err, "lumiflic-filter: cannot allocate the pictures of a %ux%u frame\n",
                 options.width, options.height);
    return 2;
  }
  if (options.region) store.region = *options.region;
  EffectState state;
  state.mode = options.effect;

  // Zero pages from the allocator: a large frame costs nothing until it is read.
  PictureBuffer frame;
  if (!frame.Allocate(options.FrameBytes())) {
    std::fprintf(err, "lumiflic-filter: cannot allocate a %llu-byte frame\n",
                 static_cast<unsigned long long>(options.FrameBytes()));
    return 2;
  }
  StreamCycle cycle(store, out, err);
  uint64_t framesRead = 0;

  // Reads the next frame and runs a tick with (up to `length` bytes of) it.
  // Returns -1 to go on, or the exit status.
  auto tickWithFrame = [&](uint32_t length) -> int {
    size_t got = 0;
    switch (ReadFrame(options, in, frame, got)) {
      case ReadResult::kEnd:
        return 0;
      case ReadResult::kTruncated:
        std::fprintf(err, "lumiflic-filter: input ended inside frame %llu (%zu of %zu bytes)\n",
                     static_cast<unsigned long long>(framesRead + 1), got, frame.size());
        return 1;
      case ReadResult::kError:
        std::fprintf(err, "lumiflic-filter: cannot read frame %llu: %s\n",
                     static_cast<unsigned long long>(framesRead + 1), std::strerror(errno));
        return 1;
      case ReadResult::kFrame:
        break;
    }
    ++framesRead;
    cycle.Offer(frame.data(), std::min<uint32_t>(length, static_cast<uint32_t>(frame.size())));
    RunFrameTick(store, state, cycle, kEffectTable);
    return -1;
  };

  int status = -1;
  if (script == nullptr) {
    while (status < 0 && !cycle.failed()) status = tickWithFrame(UINT32_MAX);
  } else {
    for (const Event& e : *script) {
      if (status >= 0 || cycle.failed()) break;
      switch (e.kind) {
        case EventKind::kTick:
          status = tickWithFrame(UINT32_MAX);
          break;
        case EventKind::kTickShort:
          status = tickWithFrame(e.count);
          break;
        case EventKind::kTickNoFrame:
          RunFrameTick(store, state, cycle, kEffectTable);
          break;
        case EventKind::kMode:
          state.mode = static_cast<EffectMode>(e.mode);
          break;
        case EventKind::kKeyDown:
          HandleKeyDown(state, e.key);
          break;
        case EventKind::kKeyUp:
          HandleKeyUp(state, e.key);
          break;
        case EventKind::kReregister:
          RestartBaseRegistration(store);
          break;
        case EventKind::kRegion:
          store.region = e.region;
          break;
      }
    }
  }
  if (status < 0) status = 0;

  if (!cycle.failed() && std::fflush(out) != 0) {
    std::fprintf(err, "lumiflic-filter: cannot write output: %s\n", std::strerror(errno));
    return 1;
  }
  if (cycle.failed()) {
    std::fprintf(err, "lumiflic-filter: cannot write output after %llu ticks: %s\n",
                 static_cast<unsigned long long>(cycle.ticks() - 1), std::strerror(cycle.error()));
    return 1;
  }
  return status;
}

}  // namespace lumiflic::filter
