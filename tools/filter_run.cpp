#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <utility>

#include "effects/effects.h"
#include "effects/keys.h"
#include "output/loopback/loopback_writer.h"
#include "output/pipewire/pipewire_camera.h"
#include "picture_file/picture_file.h"
#include "pipeline/frame_cycle.h"
#include "pipeline/machine_memory.h"
#include "pipeline/offered_frames.h"
#include "tools/filter_options.h"

namespace lumiflic::filter {

namespace {

// Where the pictures go instead of standard output: a loopback device or the
// PipeWire camera node.
class CameraOut {
 public:
  virtual ~CameraOut() = default;
  // Why it stopped taking pictures, in words, once it has.
  virtual std::optional<std::string> Fault() const = 0;
  virtual void Submit(const uint8_t* bgr, uint16_t width, uint16_t height) = 0;
  // At the end of the input: every picture out, the last one shown for its period.
  virtual void Finish() {}
};

class LoopbackOut : public CameraOut {
 public:
  explicit LoopbackOut(LoopbackWriter& writer) : writer_(writer) {}
  std::optional<std::string> Fault() const override {
    if (auto f = writer_.Fault()) return DescribeLoopbackFault(*f);
    return std::nullopt;
  }
  // Each input frame reaches the device: the one before it has been written first.
  void Submit(const uint8_t* bgr, uint16_t width, uint16_t height) override {
    writer_.WaitUntilShown();
    writer_.Submit(bgr, width, height);
  }
  void Finish() override { writer_.Finish(); }

 private:
  LoopbackWriter& writer_;
};

class PipeWireOut : public CameraOut {
 public:
  explicit PipeWireOut(PipeWireCamera& camera) : camera_(camera) {}
  std::optional<std::string> Fault() const override {
    if (auto f = camera_.Fault()) return DescribePipeWireFault(*f);
    return std::nullopt;
  }
  void Submit(const uint8_t* bgr, uint16_t width, uint16_t height) override {
    camera_.Submit(bgr, width, height);
  }

 private:
  PipeWireCamera& camera_;
};

// Output goes into a pipe in blocks of at most half of it, so that the reader
// drains one while the next is written (a block the size of the pipe makes writer
// and reader take turns), and of at most what readers commonly take at a time.
// Anything else takes whole pictures.
size_t WriteBlock(int out) {
  constexpr size_t kReaderBlock = 128 << 10;
  const int pipeBytes = fcntl(out, F_GETPIPE_SZ);
  return pipeBytes > 0 ? std::min(static_cast<size_t>(pipeBytes) / 2, kReaderBlock) : SIZE_MAX;
}

// A descriptor someone handed over non-blocking is waited on, not given up.
bool WaitFor(int fd, short events) {
  pollfd p{fd, events, 0};
  return poll(&p, 1, -1) >= 0 || errno == EINTR;
}

// Moves the first `done` bytes out of iov[0..count).
void Consume(iovec*& iov, int& count, size_t done) {
  while (count > 0 && done >= iov->iov_len) {
    done -= iov->iov_len;
    ++iov;
    --count;
  }
  if (count > 0) {
    iov->iov_base = static_cast<uint8_t*>(iov->iov_base) + done;
    iov->iov_len -= done;
  }
}

// Fills iov[0..count) from fd in order. Returns the bytes read: fewer at the end of
// input or on an error (then `error` is set).
size_t ReadAll(int fd, iovec* iov, int count, int& error) {
  size_t total = 0;
  error = 0;
  while (count > 0) {
    const ssize_t n = readv(fd, iov, std::min(count, IOV_MAX));
    if (n > 0) {
      total += static_cast<size_t>(n);
      Consume(iov, count, static_cast<size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno == EINTR ||
               ((errno == EAGAIN || errno == EWOULDBLOCK) && WaitFor(fd, POLLIN))) {
      continue;
    } else {
      error = errno;
      break;
    }
  }
  return total;
}

// Writes iov[0..count) to fd. Returns the bytes written; fewer on an error, which
// is left in `error`.
size_t WriteAll(int fd, iovec* iov, int count, int& error) {
  size_t total = 0;
  error = 0;
  while (count > 0) {
    const ssize_t n = writev(fd, iov, std::min(count, IOV_MAX));
    if (n >= 0) {
      total += static_cast<size_t>(n);
      Consume(iov, count, static_cast<size_t>(n));
    } else if (errno == EINTR ||
               ((errno == EAGAIN || errno == EWOULDBLOCK) && WaitFor(fd, POLLOUT))) {
      continue;
    } else {
      error = errno;
      break;
    }
  }
  return total;
}

// The pipeline's outward calls for a run over a stream: the grab hands over the
// frame read for this tick, the repaint writes output top-down straight from the
// store's rows.
class StreamCycle : public OfferedFrames {
 public:
  StreamCycle(FrameStore& store, int out, std::FILE* err)
      : OfferedFrames(store), store_(store), out_(out), err_(err), rows_(store.height) {
    struct stat st {};
    regularOutput_ = fstat(out, &st) == 0 && S_ISREG(st.st_mode);
    const size_t row = store.RowBytes();
    rowsPerBlock_ = static_cast<int>(std::clamp<size_t>(WriteBlock(out) / row, 1, store.height));
  }

  void NotifyBaseRegistered() override {
    std::fprintf(err_, "lumiflic-filter: tick %llu: base registered\n",
                 static_cast<unsigned long long>(tick_ + 1));
  }

  // Pictures go to this device instead, one every `period` of `clock`.
  void SendTo(CameraOut& camera, LoopbackSyscalls& clock, int fps) {
    camera_ = &camera;
    clock_ = &clock;
    periodNs_ = 1'000'000'000LL / fps;
  }

  void RepaintNow() override {
    ++tick_;
    if (failed_) return;
    if (camera_ != nullptr) {
      SendToCamera();
      return;
    }
    const size_t row = store_.RowBytes();
    const int height = store_.height;
    for (int y = 0; y < height; ++y) {
      rows_[static_cast<size_t>(y)] = {store_.Row(store_.output, y), row};
    }
    size_t written = 0;
    for (int y = 0; y < height; y += rowsPerBlock_) {
      const int count = std::min(rowsPerBlock_, height - y);
      const size_t block = static_cast<size_t>(count) * row;
      const size_t n = WriteAll(out_, rows_.data() + y, count, error_);
      written += n;
      if (n != block) {
        failed_ = true;
        // A file keeps whole pictures only: the part of this one goes again (a
        // file-size limit or a full disk stops a write in the middle).
        if (regularOutput_ && written > 0) {
          const off_t end = lseek(out_, 0, SEEK_CUR);
          if (end >= static_cast<off_t>(written)) {
            (void)!ftruncate(out_, end - static_cast<off_t>(written));
          }
        }
        return;
      }
    }
  }

  bool failed() const { return failed_; }
  int error() const { return error_; }
  const std::optional<std::string>& cameraFault() const { return cameraFault_; }

  // The input has ended: the camera gets the rest of the pictures, and a fault it
  // met on the way (it stalled, it went away) is the run's.
  void FinishCamera() {
    if (camera_ == nullptr || cameraFault_) return;
    camera_->Finish();
    cameraFault_ = camera_->Fault();
  }
  uint64_t ticks() const { return tick_; }

 private:
  FrameStore& store_;
  int out_;
  std::FILE* err_;
  std::vector<iovec> rows_;
  int rowsPerBlock_ = 1;
  bool regularOutput_ = false;
  uint64_t tick_ = 0;
  bool failed_ = false;
  int error_ = 0;
  CameraOut* camera_ = nullptr;
  LoopbackSyscalls* clock_ = nullptr;
  int64_t periodNs_ = 0;
  int64_t dueNs_ = 0;
  std::mutex waitMutex_;
  std::condition_variable wait_;
  std::optional<std::string> cameraFault_;

  // Each picture waits for its turn, so that a file is shown at the declared rate
  // rather than as fast as it can be read; the writer repeats it until the next.
  void SendToCamera() {
    const int64_t now = clock_->NowNs();
    dueNs_ = tick_ == 1 ? now : dueNs_ + periodNs_;
    // Input slower than the rate (a live source): go on from now.
    if (dueNs_ < now - periodNs_) dueNs_ = now;
    {
      std::unique_lock<std::mutex> lock(waitMutex_);
      while (clock_->NowNs() < dueNs_) clock_->WaitUntil(dueNs_, lock, wait_);
    }
    if ((cameraFault_ = camera_->Fault())) {
      failed_ = true;
      return;
    }
    camera_->Submit(store_.output.data(), store_.width, store_.height);
  }
};

enum class ReadResult { kFrame, kEnd, kTruncated, kError };

// Where the rows of an input frame go: bgr24 rows arrive top-down and are stored
// bottom-up, as a 24-bit camera delivers them; YUY2 stays as it is.
void PlaceRows(const Options& o, uint8_t* frame, std::vector<iovec>& iov) {
  if (o.format == InputFormat::kYuyv422) {
    iov.assign(1, {frame, static_cast<size_t>(o.FrameBytes())});
    return;
  }
  const size_t row = size_t{o.width} * 3;
  iov.resize(o.height);
  for (size_t r = 0; r < o.height; ++r) iov[r] = {frame + (o.height - 1 - r) * row, row};
}

ReadResult ReadFrame(int in, std::vector<iovec>& iov, size_t bytes, size_t& got, int& error) {
  got = ReadAll(in, iov.data(), static_cast<int>(iov.size()), error);
  if (got == bytes) return ReadResult::kFrame;
  // A failed read is not the end of the clip.
  if (error != 0) return ReadResult::kError;
  return got == 0 ? ReadResult::kEnd : ReadResult::kTruncated;
}

}  // namespace

int RunFilter(const Options& options, const std::vector<Event>* script, int in, int out,
              std::FILE* err) {
  if (script == nullptr)
    return RunFilter(options, static_cast<EventSource*>(nullptr), in, out, err);
  EventList events(*script);
  return RunFilter(options, &events, in, out, err);
}

int RunFilter(const Options& options, EventSource* script, int in, int out, std::FILE* err,
              LoopbackSyscalls* devices) {
  if (auto refusal = MemoryRefusal(options, QueryMemoryLimits())) {
    std::fprintf(err, "lumiflic-filter: %s\n", refusal->c_str());
    return 2;
  }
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
  BackgroundStage background;
  if (!options.backgroundPicture.empty()) {
    background::Picture picture;
    if (auto fault = ReadPictureFile(options.backgroundPicture, picture)) {
      std::fprintf(err, "lumiflic-filter: --background replace='%s': %s\n",
                   options.backgroundPicture.c_str(), DescribePictureFileFault(*fault).c_str());
      return 2;
    }
    background.ChooseReplacement(std::move(picture));
  } else {
    background.Choose(options.background);
  }
  background.Prepare(store);

  // A whole frame is read straight into the store (current, or staging for YUY2);
  // a short one goes through this buffer, so that the rest of the store's frame
  // keeps the previous picture. Zero pages: it costs nothing until it is used.
  PictureBuffer frame;
  if (!frame.Allocate(options.FrameBytes())) {
    std::fprintf(err, "lumiflic-filter: cannot allocate a %llu-byte frame\n",
                 static_cast<unsigned long long>(options.FrameBytes()));
    return 2;
  }
  uint8_t* inPlace =
      options.format == InputFormat::kBgr24 ? store.current.data() : store.staging.data();
  std::vector<iovec> direct, buffered;
  PlaceRows(options, inPlace, direct);
  PlaceRows(options, frame.data(), buffered);
  StreamCycle cycle(store, out, err);
  LoopbackSyscalls& calls = devices != nullptr ? *devices : KernelLoopbackSyscalls();
  LoopbackWriter loopback(calls);
  LoopbackOut toLoopback(loopback);
  PipeWireCamera pipewire;
  PipeWireOut toPipeWire(pipewire);
  if (options.virtualCamera == kPipeWireVirtualCamera) {
    if (!pipewire.Start(options.width, options.height, options.fps)) {
      std::fprintf(err, "lumiflic-filter: %s\n", DescribePipeWireFault(*pipewire.Fault()).c_str());
      return 1;
    }
    cycle.SendTo(toPipeWire, calls, options.fps);
  } else if (!options.virtualCamera.empty()) {
    if (!loopback.Start(options.virtualCamera, options.width, options.height, options.fps)) {
      std::fprintf(err, "lumiflic-filter: %s\n", DescribeLoopbackFault(*loopback.Fault()).c_str());
      return 1;
    }
    cycle.SendTo(toLoopback, calls, options.fps);
  }
  uint64_t framesRead = 0;

  // Reads the next frame and runs a tick with (up to `length` bytes of) it.
  // Returns -1 to go on, or the exit status.
  auto tickWithFrame = [&](uint32_t length) -> int {
    const bool whole = length >= frame.size();
    std::vector<iovec>& iov = whole ? direct : buffered;
    PlaceRows(options, whole ? inPlace : frame.data(), iov);
    size_t got = 0;
    int error = 0;
    switch (ReadFrame(in, iov, frame.size(), got, error)) {
      case ReadResult::kEnd:
        return 0;
      case ReadResult::kTruncated:
        std::fprintf(err, "lumiflic-filter: input ended inside frame %llu (%zu of %zu bytes)\n",
                     static_cast<unsigned long long>(framesRead + 1), got, frame.size());
        return 1;
      case ReadResult::kError:
        std::fprintf(err, "lumiflic-filter: cannot read frame %llu: %s\n",
                     static_cast<unsigned long long>(framesRead + 1), std::strerror(error));
        return 1;
      case ReadResult::kFrame:
        break;
    }
    ++framesRead;
    cycle.Offer(whole ? inPlace : frame.data(),
                std::min<uint32_t>(length, static_cast<uint32_t>(frame.size())));
    RunFrameTick(store, state, cycle, kEffectTable, &background);
    return -1;
  };

  int status = -1;
  if (script == nullptr) {
    while (status < 0 && !cycle.failed()) status = tickWithFrame(UINT32_MAX);
  } else {
    Event e;
    std::string error;
    while (status < 0 && !cycle.failed()) {
      if (!script->Next(e, error)) {
        if (!error.empty()) {
          std::fprintf(err, "lumiflic-filter: %s\n", error.c_str());
          status = 2;
        }
        break;
      }
      switch (e.kind) {
        case EventKind::kTick:
          status = tickWithFrame(UINT32_MAX);
          break;
        case EventKind::kTickShort:
          status = tickWithFrame(e.count);
          break;
        case EventKind::kTickNoFrame:
          RunFrameTick(store, state, cycle, kEffectTable, &background);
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
  cycle.FinishCamera();

  if (const auto& fault = cycle.cameraFault()) {
    std::fprintf(err, "lumiflic-filter: after %llu ticks: %s\n",
                 static_cast<unsigned long long>(cycle.ticks() - 1), fault->c_str());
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
