#include "capture/v4l2/v4l2_driver.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <utility>

#include "v4l2/video_node.h"

namespace lumiflic {

namespace {

// Tried within a stepwise or continuous size range, since the dialog needs a list.
constexpr std::pair<uint32_t, uint32_t> kCommonSizes[] = {
    {160, 120}, {176, 144},  {320, 240},  {352, 288},   {640, 360},   {640, 480},
    {800, 600}, {1024, 768}, {1280, 720}, {1280, 1024}, {1920, 1080},
};

// Bounds the enumeration loops against a device that never says "no more".
constexpr uint32_t kMaxEnumerated = 256;

bool IsMjpeg(uint32_t pixelFormat) {
  return pixelFormat == V4L2_PIX_FMT_MJPEG || pixelFormat == V4L2_PIX_FMT_JPEG;
}

V4l2Driver::FrameStamp StampOf(const v4l2_buffer& b) {
  V4l2Driver::FrameStamp stamp;
  stamp.sequence = b.sequence;
  stamp.timestamp = b.timestamp;
  stamp.monotonic = (b.flags & V4L2_BUF_FLAG_TIMESTAMP_MASK) == V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC;
  stamp.captureNs = stamp.monotonic ? int64_t{b.timestamp.tv_sec} * 1'000'000'000 +
                                          int64_t{b.timestamp.tv_usec} * 1000
                                    : MonotonicNowNs();
  return stamp;
}

// The place of a format in the dialog's order; -1 for one Lumiflic cannot take.
int RankOf(const DriverFormat& f) {
  if (!f.emulated) {
    if (f.pixelFormat == V4L2_PIX_FMT_BGR24) return 0;
    if (f.pixelFormat == V4L2_PIX_FMT_YUYV) return 1;
    if (IsMjpeg(f.pixelFormat)) return 2;
    return -1;
  }
  if (f.pixelFormat == V4L2_PIX_FMT_BGR24) return 3;
  if (f.pixelFormat == V4L2_PIX_FMT_YUYV) return 4;
  return -1;
}
constexpr int kRanks = 5;
constexpr int kFirstEmulatedRank = 3;

bool SameChoice(const DriverFormat& a, const DriverFormat& b) {
  return a.pixelFormat == b.pixelFormat && a.width == b.width && a.height == b.height &&
         a.emulated == b.emulated;
}

// Whether interval a/b is shorter than c/d.
bool Shorter(const v4l2_fract& a, uint32_t c, uint32_t d) {
  return d == 0 || uint64_t{a.numerator} * d < uint64_t{c} * a.denominator;
}

// The major number of every video4linux node.
constexpr unsigned kVideoMajor = 81;

// Why `path` did not open, from open's errno and, for a refusal, what the node is:
// only a video device's refusal is a matter of the 'video' group.
CameraProblem OpenProblem(int error, const std::string& path, V4l2Syscalls& calls) {
  switch (error) {
    case ENOENT:
    case ENODEV:
      return CameraProblem::kMissing;
    case ENXIO:
      return CameraProblem::kNoDevice;
    case ELOOP:
    case ENOTDIR:
    case ENAMETOOLONG:
      return CameraProblem::kBadPath;
    case EACCES:
    case EPERM: {
      struct stat st {};
      if (calls.Stat(path.c_str(), &st) == 0 &&
          (!S_ISCHR(st.st_mode) || major(st.st_rdev) != kVideoMajor)) {
        return CameraProblem::kNotCamera;
      }
      return CameraProblem::kPermission;
    }
    case EBUSY:
      return CameraProblem::kBusy;
    case EISDIR:  // a directory given as --device
      return CameraProblem::kNotCamera;
    default:
      return CameraProblem::kFailed;
  }
}

bool IsCamera(const v4l2_capability& cap) {
  return (NodeCapabilities(cap) & V4L2_CAP_VIDEO_CAPTURE) != 0 &&
         (NodeCapabilities(cap) & V4L2_CAP_STREAMING) != 0;
}

}  // namespace

std::vector<DriverFormat> UsableFormats(const std::vector<DriverFormat>& all) {
  auto nativeAt = [&](uint32_t w, uint32_t h) {
    return std::any_of(all.begin(), all.end(), [&](const DriverFormat& f) {
      const int rank = RankOf(f);
      return rank >= 0 && rank < kFirstEmulatedRank && f.width == w && f.height == h;
    });
  };
  std::vector<DriverFormat> usable;
  for (int rank = 0; rank < kRanks; ++rank) {
    for (const DriverFormat& f : all) {
      if (RankOf(f) != rank) continue;
      // The same picture is to be had without the library's conversion.
      if (rank >= kFirstEmulatedRank && nativeAt(f.width, f.height)) continue;
      const bool listed = std::any_of(usable.begin(), usable.end(),
                                      [&](const DriverFormat& u) { return SameChoice(u, f); });
      if (!listed) usable.push_back(f);
    }
  }
  return usable;
}

DriverFormat DefaultFormat(const std::vector<DriverFormat>& formats) {
  // What a video call or a clip runs at.
  constexpr uint32_t kCallFps = 30;
  auto pixels = [](const DriverFormat& f) { return uint64_t{f.width} * f.height; };
  auto faster = [](const DriverFormat& a, const DriverFormat& b) {
    return uint64_t{a.intervalNumerator} * b.intervalDenominator <
           uint64_t{b.intervalNumerator} * a.intervalDenominator;
  };
  const DriverFormat* best = nullptr;
  for (const DriverFormat& f : formats) {
    if (!ReachesFrameRate(f, kCallFps)) continue;
    if (best == nullptr || pixels(f) > pixels(*best)) best = &f;
  }
  if (best != nullptr) return *best;
  for (const DriverFormat& f : formats) {
    if (f.intervalNumerator == 0 || f.intervalDenominator == 0) continue;
    if (best == nullptr || faster(f, *best) || (!faster(*best, f) && pixels(f) > pixels(*best))) {
      best = &f;
    }
  }
  return best != nullptr ? *best : DriverFormat{};
}

V4l2Driver::V4l2Driver(std::string path, V4l2Syscalls& calls, std::string card,
                       std::shared_ptr<DriverFormat> chosen, std::string identity)
    : path_(std::move(path)),
      calls_(calls),
      card_(std::move(card)),
      busInfo_(identity == path_ ? std::string() : std::move(identity)),
      chosen_(chosen ? std::move(chosen) : std::make_shared<DriverFormat>()) {}

V4l2Driver::~V4l2Driver() {
  Disconnect();
  if (decoder_ != nullptr) tjDestroy(decoder_);
}

std::string V4l2Driver::Name() const {
  return card_.empty() ? path_ : path_ + ": " + card_;
}

std::string V4l2Driver::Identity() const {
  return busInfo_.empty() ? path_ : busInfo_;
}

bool V4l2Driver::Call(unsigned long request, void* arg) const {
  if (gone_) {
    errno = ENODEV;
    return false;
  }
  const int r = RetryInterrupted([&] { return calls_.Ioctl(fd_, request, arg); });
  if (r < 0 && errno == ENODEV) gone_ = true;
  return r >= 0;
}

// Opens the node and asks what it is; on failure the reason is in problem_ and
// nothing is left open.
bool V4l2Driver::Open() {
  // Non-blocking, so that an empty queue answers EAGAIN instead of stalling the tick.
  fd_ = calls_.Open(path_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) {
    problem_ = OpenProblem(errno, path_, calls_);
    return false;
  }
  requested_ = false;
  v4l2_capability cap{};
  if (!Call(VIDIOC_QUERYCAP, &cap) || !IsCamera(cap)) {
    problem_ = gone_ ? CameraProblem::kMissing : CameraProblem::kNotCamera;
    Disconnect();
    return false;
  }
  if (card_.empty()) card_ = KernelText(cap.card, sizeof cap.card);
  busInfo_ = KernelText(cap.bus_info, sizeof cap.bus_info);
  return true;
}

// A fresh descriptor, which has never had buffers: v4l2loopback never clears a
// buffer's mapped flag, and libv4l2 refuses a format change while one is set.
bool V4l2Driver::Reopen() {
  Disconnect();
  return Open() && ReadFormat();
}

bool V4l2Driver::Connect() {
  if (fd_ >= 0) {
    if (!gone_) return true;
    Disconnect();
  }
  gone_ = false;
  problem_ = CameraProblem::kNone;
  if (!Open()) return false;

  auto fail = [this](CameraProblem problem) {
    problem_ = gone_ ? CameraProblem::kMissing : problem;
    Disconnect();
    gone_ = false;
    return false;
  };
  if (!ReadFormat()) return fail(CameraProblem::kFailed);
  const std::vector<DriverFormat> all = Enumerate();
  const std::vector<DriverFormat> usable = UsableFormats(all);
  if (usable.empty()) return fail(CameraProblem::kNoFormat);

  // The format chosen for this device earlier in the run, else a sensible one;
  // the device's own current format stays when it is usable and none is smooth.
  DriverFormat target = *chosen_;
  if (target.pixelFormat == 0) target = DefaultFormat(usable);
  if (target.pixelFormat == 0 && layout_ == Layout::kOther) target = usable.front();
  if (target.pixelFormat != 0) {
    target = Route(target, all);
    if (target.pixelFormat != pixelFormat_ || target.width != width_ || target.height != height_) {
      ApplyFormat(target);
    }
  }
  // Nothing is streamed that could not be delivered.
  if (layout_ == Layout::kOther) return fail(CameraProblem::kNoFormat);
  if (!StartStreaming()) return fail(problem_);
  return true;
}

V4l2Driver::Description V4l2Driver::Describe() {
  Description d;
  const bool wasOpen = fd_ >= 0;
  if (!wasOpen) {
    gone_ = false;
    problem_ = CameraProblem::kNone;
    if (!Open()) {
      d.problem = problem_;
      d.identity = Identity();
      return d;
    }
  }
  d.card = card_;
  d.identity = Identity();
  if (!wasOpen) ReadFormat();
  d.formats = UsableFormats(Enumerate());
  if (d.formats.empty()) {
    d.problem = CameraProblem::kNoFormat;
  } else if (!wasOpen) {
    // Releasing no buffers is refused while another program owns the queue.
    v4l2_requestbuffers req{};
    req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    req.memory = V4L2_MEMORY_MMAP;
    if (!Call(VIDIOC_REQBUFS, &req) && errno == EBUSY) d.problem = CameraProblem::kBusy;
  }
  if (gone_) d.problem = CameraProblem::kMissing;
  if (!wasOpen) Disconnect();
  return d;
}

void V4l2Driver::Disconnect() {
  if (fd_ < 0) return;
  StopStreaming();
  calls_.Close(fd_);  // gives the buffers back too
  fd_ = -1;
  requested_ = false;
}

bool V4l2Driver::IsConnected() const {
  return fd_ >= 0 && !gone_;
}

bool V4l2Driver::ReadFormat() {
  v4l2_format f{};
  f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  if (!Call(VIDIOC_G_FMT, &f)) return false;
  pixelFormat_ = f.fmt.pix.pixelformat;
  width_ = f.fmt.pix.width;
  height_ = f.fmt.pix.height;
  bytesPerLine_ = f.fmt.pix.bytesperline;
  sizeImage_ = f.fmt.pix.sizeimage;

  emulated_ = false;
  description_.clear();
  for (uint32_t i = 0; i < kMaxEnumerated; ++i) {
    v4l2_fmtdesc desc{};
    desc.index = i;
    desc.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (!Call(VIDIOC_ENUM_FMT, &desc)) break;
    if (desc.pixelformat == pixelFormat_) {
      emulated_ = (desc.flags & V4L2_FMT_FLAG_EMULATED) != 0;
      description_ = KernelText(desc.description, sizeof desc.description);
      break;
    }
  }

  timePerFrame_ = {};
  v4l2_streamparm parm{};
  parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  if (Call(VIDIOC_G_PARM, &parm) && parm.parm.capture.timeperframe.numerator != 0 &&
      parm.parm.capture.timeperframe.denominator != 0) {
    timePerFrame_ = parm.parm.capture.timeperframe;
  }

  const uint64_t rowBytes = uint64_t{width_} * (pixelFormat_ == V4L2_PIX_FMT_YUYV ? 2 : 3);
  const bool sized =
      width_ > 0 && height_ > 0 && rowBytes <= UINT32_MAX && rowBytes * height_ <= UINT32_MAX;
  layout_ = Layout::kOther;
  if (sized && IsMjpeg(pixelFormat_) && width_ <= INT32_MAX / 3 && height_ <= INT32_MAX) {
    layout_ = Layout::kMjpeg;
  } else if (sized && (pixelFormat_ == V4L2_PIX_FMT_YUYV || pixelFormat_ == V4L2_PIX_FMT_BGR24)) {
    // A driver may leave bytesperline 0 for packed rows.
    if (bytesPerLine_ == 0) bytesPerLine_ = static_cast<uint32_t>(rowBytes);
    if (bytesPerLine_ >= rowBytes) {
      layout_ = pixelFormat_ == V4L2_PIX_FMT_YUYV ? Layout::kYuyv : Layout::kBgr24;
    }
  }
  // MJPEG is decoded into rows of its own; the others are copied only when padded.
  const bool repack =
      layout_ == Layout::kMjpeg || (layout_ != Layout::kOther && bytesPerLine_ != rowBytes);
  packed_.assign(repack ? rowBytes * height_ : 0, 0);
  return !gone_;
}

bool V4l2Driver::StartStreaming() {
  v4l2_requestbuffers req{};
  req.count = kBufferCount;
  req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  req.memory = V4L2_MEMORY_MMAP;
  if (!Call(VIDIOC_REQBUFS, &req)) {
    problem_ =
        errno == EBUSY ? CameraProblem::kBusy : CameraProblem::kFailed;  // another program streams
    return false;
  }
  requested_ = true;
  buffers_.assign(req.count, Mapping{});
  problem_ = CameraProblem::kFailed;
  if (req.count < 2) {  // one buffer cannot be filled while the other is being read
    StopStreaming();
    return false;
  }
  for (uint32_t i = 0; i < req.count; ++i) {
    v4l2_buffer b{};
    b.index = i;
    b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    b.memory = V4L2_MEMORY_MMAP;
    if (!Call(VIDIOC_QUERYBUF, &b)) {
      StopStreaming();
      return false;
    }
    void* start = calls_.Mmap(b.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, b.m.offset);
    if (start == MAP_FAILED) {
      StopStreaming();
      return false;
    }
    buffers_[i] = {start, b.length};
  }
  for (uint32_t i = 0; i < req.count; ++i) {
    v4l2_buffer b{};
    b.index = i;
    b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    b.memory = V4L2_MEMORY_MMAP;
    if (!Call(VIDIOC_QBUF, &b)) {
      StopStreaming();
      return false;
    }
  }
  int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  if (!Call(VIDIOC_STREAMON, &type)) {
    StopStreaming();
    return false;
  }
  streaming_ = true;
  problem_ = CameraProblem::kNone;
  if (arrival_ != nullptr) StartWaiter();
  return true;
}

// The buffers themselves go with the descriptor, which is always closed next.
void V4l2Driver::StopStreaming() {
  StopWaiter();
  if (streaming_) {
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    Call(VIDIOC_STREAMOFF, &type);
    streaming_ = false;
  }
  for (const Mapping& m : buffers_) {
    if (m.start != nullptr) calls_.Munmap(m.start, m.length);
  }
  buffers_.clear();
}

std::vector<DriverFormat> V4l2Driver::Formats() const {
  if (!IsConnected()) return {};
  return UsableFormats(Enumerate());
}

// Every format and size the device (or the library) offers, with the frame rate
// it reports at each.
std::vector<DriverFormat> V4l2Driver::Enumerate() const {
  std::vector<DriverFormat> formats;
  for (uint32_t i = 0; i < kMaxEnumerated; ++i) {
    v4l2_fmtdesc desc{};
    desc.index = i;
    desc.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (!Call(VIDIOC_ENUM_FMT, &desc)) break;
    DriverFormat entry;
    entry.pixelFormat = desc.pixelformat;
    entry.emulated = (desc.flags & V4L2_FMT_FLAG_EMULATED) != 0;
    entry.description = KernelText(desc.description, sizeof desc.description);
    auto add = [&](uint32_t w, uint32_t h) {
      entry.width = w;
      entry.height = h;
      entry.intervalNumerator = 0;
      entry.intervalDenominator = 0;
      for (uint32_t k = 0; k < kMaxEnumerated; ++k) {
        v4l2_frmivalenum iv{};
        iv.index = k;
        iv.pixel_format = desc.pixelformat;
        iv.width = w;
        iv.height = h;
        if (!Call(VIDIOC_ENUM_FRAMEINTERVALS, &iv)) break;
        // A range is reported once, by its shortest interval.
        const v4l2_fract t = iv.type == V4L2_FRMIVAL_TYPE_DISCRETE ? iv.discrete : iv.stepwise.min;
        if (t.numerator != 0 && t.denominator != 0 &&
            Shorter(t, entry.intervalNumerator, entry.intervalDenominator)) {
          entry.intervalNumerator = t.numerator;
          entry.intervalDenominator = t.denominator;
        }
        if (iv.type != V4L2_FRMIVAL_TYPE_DISCRETE) break;
      }
      formats.push_back(entry);
    };

    v4l2_frmsizeenum size{};
    size.index = 0;
    size.pixel_format = desc.pixelformat;
    if (!Call(VIDIOC_ENUM_FRAMESIZES, &size)) {
      if (gone_) break;
      add(width_, height_);  // no list: offer the current size, S_FMT adjusts it
    } else if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
      for (uint32_t j = 0; j < kMaxEnumerated; ++j) {
        size = v4l2_frmsizeenum{};
        size.index = j;
        size.pixel_format = desc.pixelformat;
        if (!Call(VIDIOC_ENUM_FRAMESIZES, &size) || size.type != V4L2_FRMSIZE_TYPE_DISCRETE) {
          break;
        }
        add(size.discrete.width, size.discrete.height);
      }
    } else {
      const v4l2_frmsize_stepwise& s = size.stepwise;
      const uint32_t stepW = std::max<uint32_t>(s.step_width, 1);
      const uint32_t stepH = std::max<uint32_t>(s.step_height, 1);
      bool any = false;
      for (auto [w, h] : kCommonSizes) {
        if (w < s.min_width || w > s.max_width || h < s.min_height || h > s.max_height) continue;
        if ((w - s.min_width) % stepW != 0 || (h - s.min_height) % stepH != 0) continue;
        add(w, h);
        any = true;
      }
      if (!any) add(s.max_width, s.max_height);
    }
    if (gone_) break;
  }
  return formats;
}

// The library's BGR24 from a size the device sends as MJPEG is taken as that MJPEG
// and decoded here, newest frame only: the library decodes every frame dequeued.
DriverFormat V4l2Driver::Route(const DriverFormat& format,
                               const std::vector<DriverFormat>& all) const {
  if (!format.emulated) return format;
  for (const DriverFormat& f : all) {
    if (!f.emulated && IsMjpeg(f.pixelFormat) && f.width == format.width &&
        f.height == format.height) {
      return f;
    }
  }
  return format;
}

bool V4l2Driver::SetFormat(const DriverFormat& format) {
  if (!IsConnected()) return false;
  const std::vector<DriverFormat> all = Enumerate();
  const DriverFormat target = Route(format, all);
  const DriverFormat before = CurrentDriverFormat();
  if (requested_ && !Reopen()) {
    if (fd_ >= 0) Disconnect();
    return false;
  }
  bool set = ApplyFormat(target);
  if (layout_ == Layout::kOther && !gone_) {
    // Taken, but not as anything that can be delivered: back to what worked.
    ApplyFormat(before);
    set = false;
  }
  if (set) *chosen_ = CurrentDriverFormat();
  const bool restarted = !gone_ && layout_ != Layout::kOther && StartStreaming();
  return set && restarted;
}

// S_FMT, then what the device took, which may be another size (or, refused, the
// old format): that is the current format.
bool V4l2Driver::ApplyFormat(const DriverFormat& format) {
  v4l2_format f{};
  f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  f.fmt.pix.pixelformat = format.pixelFormat;
  f.fmt.pix.width = format.width;
  f.fmt.pix.height = format.height;
  f.fmt.pix.field = V4L2_FIELD_NONE;
  const bool set = Call(VIDIOC_S_FMT, &f);
  if (set && format.intervalNumerator != 0 && format.intervalDenominator != 0) {
    // The best rate listed at this size (60 fps where the camera has it); a device
    // that cannot be told keeps its own.
    v4l2_streamparm parm{};
    parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    parm.parm.capture.timeperframe = {format.intervalNumerator, format.intervalDenominator};
    Call(VIDIOC_S_PARM, &parm);
  }
  return ReadFormat() && set;
}

DriverFormat V4l2Driver::CurrentDriverFormat() const {
  DriverFormat f;
  if (fd_ < 0) return f;
  f.pixelFormat = pixelFormat_;
  f.width = width_;
  f.height = height_;
  f.emulated = emulated_;
  f.description = description_;
  f.intervalNumerator = timePerFrame_.numerator;
  f.intervalDenominator = timePerFrame_.denominator;
  return f;
}

VideoFormat V4l2Driver::CurrentFormat() const {
  if (fd_ < 0) return VideoFormat{};
  const auto w = static_cast<int32_t>(std::min<uint32_t>(width_, INT32_MAX));
  const auto h = static_cast<int32_t>(std::min<uint32_t>(height_, INT32_MAX));
  switch (layout_) {
    case Layout::kYuyv:
      return MakeYuy2Format(w, h);
    case Layout::kBgr24:
    case Layout::kMjpeg:
      return MakeBgr24Format(w, h);
    case Layout::kOther:
      break;
  }
  // A layout the negotiation turns down.
  return VideoFormat{PixelLayout::kOther, w, h, bytesPerLine_};
}

bool V4l2Driver::Broken(const v4l2_buffer& b) const {
  if ((b.flags & V4L2_BUF_FLAG_ERROR) != 0) return true;
  if (layout_ == Layout::kMjpeg) {
    constexpr uint32_t kSmallestJpeg = 4;  // start and end markers
    return b.bytesused < kSmallestJpeg || b.bytesused > buffers_[b.index].length;
  }
  const uint64_t rowBytes = uint64_t{width_} * (layout_ == Layout::kYuyv ? 2 : 3);
  const uint64_t needed = uint64_t{bytesPerLine_} * (height_ - 1) + rowBytes;
  // The mapping must hold the frame too, whatever bytesused claims.
  return b.bytesused < needed || buffers_[b.index].length < needed;
}

void V4l2Driver::Requeue(uint32_t index) {
  v4l2_buffer b{};
  b.index = index;
  b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  b.memory = V4L2_MEMORY_MMAP;
  Call(VIDIOC_QBUF, &b);
}

// Whether DQBUF has something to say: a finished buffer, or an error (unplugged).
// Asking first spares the failing DQBUF on an empty queue, which libv4l2 reports
// on stderr when it converts.
bool V4l2Driver::Ready(int timeoutMs) {
  pollfd p{fd_, POLLIN, 0};
  const int r = calls_.Poll(&p, 1, timeoutMs);
  if (r < 0 && errno == ENODEV) gone_ = true;
  return r > 0 && (p.revents & (POLLIN | POLLERR | POLLHUP | POLLNVAL)) != 0;
}

// Takes every finished buffer off the queue, keeping the newest sound one in
// `held` and giving the rest straight back. False once the device is gone.
bool V4l2Driver::Drain(int& held, size_t& dequeued) {
  for (size_t n = 0; n < 2 * buffers_.size() + 2 && Ready(0); ++n) {
    v4l2_buffer b{};
    b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    b.memory = V4L2_MEMORY_MMAP;
    if (!Call(VIDIOC_DQBUF, &b)) break;
    ++dequeued;
    if (b.index >= buffers_.size()) continue;
    if (Broken(b)) {
      Requeue(b.index);
      continue;
    }
    if (held >= 0) Requeue(static_cast<uint32_t>(held));
    held = static_cast<int>(b.index);
    heldBytes_ = b.bytesused;
    heldStamp_ = StampOf(b);
  }
  if (gone_ && held >= 0) held = -1;
  return !gone_;
}

bool V4l2Driver::GrabFrame(FrameReceiver& receiver) {
  // A device that has gone is left alone: no call could do anything but fail.
  if (gone_ || !streaming_ || layout_ == Layout::kOther) return false;

  if (waiter_.joinable()) {
    const auto ready = ready_.Take();
    if (!ready) return false;
    heldBytes_ = ready->item.bytes;
    heldStamp_ = ready->item.stamp;
    const bool delivered = Deliver(ready->item.index, receiver);
    std::lock_guard lock(queueMutex_);
    Requeue(ready->item.index);
    return delivered;
  }

  int held = -1;
  size_t dequeued = 0;
  if (!Drain(held, dequeued)) return false;
  if (held < 0 || dequeued >= buffers_.size()) {
    // With every buffer finished the device had nowhere to put newer frames, so
    // the newest may be from long ago (ticks paused behind a dialog): give them
    // all back and wait for a fresh one.
    if (held >= 0) Requeue(static_cast<uint32_t>(held));
    held = -1;
    if (gone_) return false;
    if (!Ready(kGrabWaitMs)) return false;
    dequeued = 0;
    if (!Drain(held, dequeued) || held < 0) return false;
  }
  const bool delivered = Deliver(static_cast<uint32_t>(held), receiver);
  Requeue(static_cast<uint32_t>(held));
  return delivered;
}

void V4l2Driver::SetFrameArrival(FrameArrival* arrival) {
  if (arrival == arrival_) return;
  StopWaiter();
  arrival_ = arrival;
  if (arrival_ != nullptr && streaming_ && !gone_ && layout_ != Layout::kOther) StartWaiter();
}

void V4l2Driver::StartWaiter() {
  // What finished while nobody took frames is old: it goes back unseen.
  for (size_t n = 0; n < 2 * buffers_.size() + 2 && Ready(0); ++n) {
    v4l2_buffer b{};
    b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    b.memory = V4L2_MEMORY_MMAP;
    if (!Call(VIDIOC_DQBUF, &b)) break;
    if (b.index < buffers_.size()) Requeue(b.index);
  }
  if (gone_) return;
  ready_.SetListener(arrival_);
  stopWaiting_ = false;
  waiter_ = std::thread([this] { Wait(); });
}

void V4l2Driver::StopWaiter() {
  if (!waiter_.joinable()) return;
  stopWaiting_ = true;
  waiter_.join();
  ready_.SetListener(nullptr);
  if (const auto waiting = ready_.Take(); waiting && !gone_) Requeue(waiting->item.index);
}

// The capture thread: each finished buffer is taken as soon as the device says
// so; the newest sound one waits for the grab, any older one goes straight back.
void V4l2Driver::Wait() {
  while (!stopWaiting_) {
    if (!Ready(kArrivalWaitMs)) {
      if (gone_) break;
      continue;
    }
    std::optional<Held> newest;
    {
      std::lock_guard lock(queueMutex_);
      for (size_t n = 0; n < 2 * buffers_.size() + 2 && Ready(0); ++n) {
        v4l2_buffer b{};
        b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        b.memory = V4L2_MEMORY_MMAP;
        if (!Call(VIDIOC_DQBUF, &b)) break;
        if (b.index >= buffers_.size()) continue;
        if (Broken(b)) {
          Requeue(b.index);
          continue;
        }
        if (newest) Requeue(newest->index);
        newest = Held{b.index, b.bytesused, StampOf(b)};
      }
    }
    if (gone_) break;
    if (!newest) {
      // Ready without a frame to take (an error the device reports, a broken
      // frame): not a reason to spin.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    if (const auto older = ready_.Put({*newest, newest->stamp.captureNs})) {
      std::lock_guard lock(queueMutex_);
      Requeue(older->item.index);
    }
  }
  // Unplugged: one more tick, which finds the camera gone.
  if (gone_ && arrival_ != nullptr) arrival_->FrameReady();
}

bool V4l2Driver::Decode(const uint8_t* jpeg, uint32_t size) {
  if (decoder_ == nullptr) decoder_ = tjInitDecompress();
  if (decoder_ == nullptr) return false;
  int w = 0, h = 0, subsampling = 0, colourspace = 0;
  if (tjDecompressHeader3(decoder_, jpeg, size, &w, &h, &subsampling, &colourspace) != 0) {
    return false;
  }
  // Another size than the format's would not fit the store.
  if (static_cast<uint32_t>(w) != width_ || static_cast<uint32_t>(h) != height_) return false;
  const int pitch = w * 3;
  if (tjDecompress2(decoder_, jpeg, size, packed_.data(), w, pitch, h, TJPF_BGR, TJFLAG_BOTTOMUP) !=
      0) {
    // A damaged frame decodes with a warning; the picture is still the frame's.
    return tjGetErrorCode(decoder_) == TJERR_WARNING;
  }
  return true;
}

bool V4l2Driver::Deliver(uint32_t index, FrameReceiver& receiver) {
  const auto* src = static_cast<const uint8_t*>(buffers_[index].start);
  const size_t rowBytes = size_t{width_} * (layout_ == Layout::kYuyv ? 2 : 3);
  FrameView header;
  // Rows stay in the device's top-down order; the store flips BGR24 as it copies.
  // MJPEG is decoded bottom-up, which costs the decoder nothing.
  header.topDown = layout_ == Layout::kBgr24;
  if (layout_ == Layout::kMjpeg) {
    if (!Decode(src, heldBytes_)) return false;
    header.data = packed_.data();
  } else if (packed_.empty()) {
    header.data = src;  // packed rows: handed out as the device wrote them
  } else {
    for (uint32_t y = 0; y < height_; ++y) {
      std::memcpy(packed_.data() + y * rowBytes, src + size_t{y} * bytesPerLine_, rowBytes);
    }
    header.data = packed_.data();
  }
  header.bufferLength = static_cast<uint32_t>(rowBytes * height_);
  header.whole = true;
  header.captureNs = heldStamp_.captureNs;
  lastFrame_ = heldStamp_;
  receiver.OnFrame(header);
  return true;
}

std::vector<std::string> ListVideoNodes(V4l2Syscalls& calls, const std::string& dir) {
  return VideoNodePaths(calls.ListDirectory(dir), dir);
}

namespace {

V4l2Node AskNode(V4l2Syscalls& calls, const std::string& path) {
  V4l2Node node;
  node.path = path;
  node.identity = path;
  const int fd = calls.Open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    node.problem = OpenProblem(errno, path, calls);
    return node;
  }
  v4l2_capability cap{};
  const int r = RetryInterrupted([&] { return calls.Ioctl(fd, VIDIOC_QUERYCAP, &cap); });
  if (r >= 0 && IsCamera(cap)) {
    node.card = KernelText(cap.card, sizeof cap.card);
    const std::string bus = KernelText(cap.bus_info, sizeof cap.bus_info);
    if (!bus.empty()) node.identity = bus;
  } else {
    node.problem = CameraProblem::kNotCamera;
  }
  calls.Close(fd);
  return node;
}

}  // namespace

std::vector<V4l2Node> FindVideoNodes(V4l2Syscalls& calls, const std::string& dir) {
  std::vector<V4l2Node> nodes;
  for (const std::string& path : ListVideoNodes(calls, dir)) nodes.push_back(AskNode(calls, path));
  return nodes;
}

std::vector<V4l2Node> FindCaptureNodes(V4l2Syscalls& calls, const std::string& dir) {
  std::vector<V4l2Node> nodes = FindVideoNodes(calls, dir);
  std::erase_if(nodes, [](const V4l2Node& n) { return n.problem == CameraProblem::kNotCamera; });
  return nodes;
}

V4l2DriverSource::V4l2DriverSource(V4l2Syscalls& calls, std::string dir)
    : calls_(calls), dir_(std::move(dir)) {}

V4l2DriverSource::V4l2DriverSource(std::vector<std::string> paths, V4l2Syscalls& calls)
    : calls_(calls), paths_(std::move(paths)) {}

// Given paths are kept whatever they answer, in the order given.
std::vector<V4l2Node> V4l2DriverSource::Scan() {
  std::vector<V4l2Node> nodes;
  if (paths_.empty()) {
    for (const std::string& path : ListVideoNodes(calls_, dir_)) {
      V4l2Node node = AskNode(calls_, path);
      if (node.problem != CameraProblem::kNotCamera) nodes.push_back(std::move(node));
    }
  } else {
    for (const std::string& path : paths_) nodes.push_back(AskNode(calls_, path));
  }
  for (V4l2Node& node : nodes) {
    auto it = std::find_if(chosen_.begin(), chosen_.end(),
                           [&](const auto& c) { return c.first == node.identity; });
    if (it != chosen_.end()) {
      node.chosen = it->second;
    } else {
      chosen_.emplace_back(node.identity, node.chosen);
    }
  }
  scanned_ = true;
  return nodes;
}

const std::vector<V4l2Node>& V4l2DriverSource::Nodes() {
  if (!scanned_) nodes_ = Scan();
  return nodes_;
}

const std::vector<V4l2Node>& V4l2DriverSource::Rescan() {
  nodes_ = Scan();
  return nodes_;
}

int V4l2DriverSource::IndexOf(const std::string& identity) {
  const auto& nodes = Nodes();
  for (size_t i = 0; i < nodes.size(); ++i) {
    if (nodes[i].identity == identity) return static_cast<int>(i);
  }
  return -1;
}

std::unique_ptr<CaptureDriver> V4l2DriverSource::DriverAt(int index) {
  const auto& nodes = Nodes();
  if (index < 0 || static_cast<size_t>(index) >= nodes.size()) return nullptr;
  const V4l2Node& node = nodes[static_cast<size_t>(index)];
  return std::make_unique<V4l2Driver>(node.path, calls_, node.card, node.chosen, node.identity);
}

}  // namespace lumiflic
