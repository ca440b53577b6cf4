#include "output/loopback/loopback_writer.h"

#include <fcntl.h>
#include <linux/videodev2.h>

#include <pthread.h>

#include <cerrno>
#include <cstring>
#include <iterator>
#include <new>
#include <system_error>
#include <utility>

#include "pipeline/bgr_to_yuyv.h"
#include "pipeline/machine_memory.h"
#include "pipeline/quoted_text.h"
#include "pipeline/translatable.h"
#include "v4l2/video_node.h"

namespace lumiflic {

namespace {

constexpr char kLoopbackDriver[] = "v4l2 loopback";

bool IsLoopback(const v4l2_capability& cap) {
  return std::strncmp(reinterpret_cast<const char*>(cap.driver), kLoopbackDriver,
                      sizeof(cap.driver)) == 0;
}

}  // namespace

std::string DescribeLoopbackFault(const LoopbackFault& f, TranslateText tr) {
  // A path from the command line: quoted and escaped, as option values are.
  const std::string path = Quote(f.path);
  switch (f.kind) {
    case LoopbackFaultKind::kNoDevice:
      return f.path.empty()
                 ? tr(N_("No virtual camera device (v4l2loopback) was found."))
                 : FillIn(tr(N_("The virtual camera device %s does not exist.")), {path});
    case LoopbackFaultKind::kNotLoopback:
      return FillIn(tr(N_("%s is not a virtual camera device (v4l2loopback).")), {path});
    case LoopbackFaultKind::kBusy:
      return FillIn(tr(N_("The virtual camera device %s is in use by another program.")), {path});
    case LoopbackFaultKind::kStuck:
      return FillIn(
          tr(N_("The virtual camera device %s offers no output. Load the module again:\n"
                "sudo modprobe -r v4l2loopback\n"
                "sudo modprobe v4l2loopback exclusive_caps=1 card_label=\"Lumiflic Camera\"")),
          {path});
    case LoopbackFaultKind::kSizeRefused:
      if (f.width == 0) {
        return FillIn(tr(N_("The virtual camera device %s did not take the picture size.")),
                      {path});
      }
      return FillIn(tr(N_("The virtual camera device %s keeps the picture size %ux%u while "
                          "other programs read it.")),
                    {path, std::to_string(f.width), std::to_string(f.height)});
    case LoopbackFaultKind::kRemoved:
      return FillIn(tr(N_("The virtual camera device %s was removed.")), {path});
    case LoopbackFaultKind::kStalled:
      return FillIn(tr(N_("The virtual camera device %s takes no pictures: every write would "
                          "block (is its module working?).")),
                    {path});
    case LoopbackFaultKind::kSystem:
      break;
  }
  return FillIn(tr(N_("The virtual camera device %s failed (%s: %s).")),
                {path, f.call, std::strerror(f.error)});
}

std::optional<LoopbackDevice> FindLoopbackDevice(LoopbackSyscalls& calls) {
  for (const std::string& path : calls.VideoNodes()) {
    const int fd = calls.Open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    v4l2_capability cap{};
    const bool loopback = calls.Ioctl(fd, VIDIOC_QUERYCAP, &cap) == 0 && IsLoopback(cap);
    calls.Close(fd);
    if (loopback) {
      return LoopbackDevice{path, KernelText(cap.card, sizeof cap.card)};
    }
  }
  return std::nullopt;
}

bool LoopbackWriter::Fail(LoopbackFaultKind kind, int error, const char* call, uint32_t width,
                          uint32_t height) {
  LoopbackFault fault;
  fault.kind = kind;
  fault.path = path_;
  fault.error = error;
  fault.call = call;
  fault.width = width;
  fault.height = height;
  CloseDevice();
  std::lock_guard<std::mutex> lock(mutex_);
  fault_ = std::move(fault);
  return false;
}

void LoopbackWriter::CloseDevice() {
  if (fd_ < 0) return;
  int type = V4L2_BUF_TYPE_VIDEO_OUTPUT;
  calls_.Ioctl(fd_, VIDIOC_STREAMOFF, &type);
  calls_.Close(fd_);
  fd_ = -1;
}

uint64_t LoopbackWriter::SessionBytes(uint16_t width, uint16_t height) {
  // A thread takes the default stack of new threads (ulimit -s, or glibc's own).
  size_t stack = 8 << 20;
  pthread_attr_t attr;
  if (pthread_getattr_default_np(&attr) == 0) {
    (void)pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
  }
  const uint64_t pixels = uint64_t{width} * height;
  return pixels * 3 * kPictures + uint64_t{width & ~1u} * 2 * height + stack;
}

bool LoopbackWriter::Start(const std::string& path, uint16_t width, uint16_t height, int fps) {
  return Start(path, width, height, fps, QueryMemoryLimits());
}

bool LoopbackWriter::Start(const std::string& path, uint16_t width, uint16_t height, int fps,
                           const MemoryLimits& limits) {
  Stop();
  path_ = path;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    fault_.reset();
    fresh_ = false;
    submitted_ = converted_ = shown_ = 0;
    shownNs_ = 0;
    stop_ = false;
    written_ = 0;
  }
  const uint32_t yuyvWidth = width & ~1u;
  if (yuyvWidth == 0 || height == 0 || fps <= 0) {
    return Fail(LoopbackFaultKind::kSizeRefused);
  }
  // Refused before the device becomes a camera that never shows a picture.
  if (CheckMemoryFit(SessionBytes(width, height), limits) != MemoryFit::kFits) {
    return Fail(LoopbackFaultKind::kSystem, ENOMEM, "memory for the pictures");
  }

  // Non-blocking: a device that would block is skipped over, never waited on.
  fd_ = calls_.Open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) {
    const int e = errno;
    // ENXIO is a node with no device behind it: said in the system's words.
    if (e == ENOENT || e == ENODEV) return Fail(LoopbackFaultKind::kNoDevice);
    if (e == EBUSY) return Fail(LoopbackFaultKind::kBusy, e);
    return Fail(LoopbackFaultKind::kSystem, e, "open");
  }
  v4l2_capability cap{};
  if (RetryInterrupted([&] { return calls_.Ioctl(fd_, VIDIOC_QUERYCAP, &cap); }) != 0) {
    const int e = errno;
    if (e == ENODEV) return Fail(LoopbackFaultKind::kRemoved, e);
    if (e == ENOTTY || e == EINVAL) return Fail(LoopbackFaultKind::kNotLoopback, e);
    return Fail(LoopbackFaultKind::kSystem, e, "VIDIOC_QUERYCAP");
  }
  if (!IsLoopback(cap)) return Fail(LoopbackFaultKind::kNotLoopback);
  // With exclusive_caps=1 the node offers output only while no writer is attached.
  const uint32_t caps = NodeCapabilities(cap);
  if ((caps & V4L2_CAP_VIDEO_OUTPUT) == 0) {
    return Fail((caps & V4L2_CAP_VIDEO_CAPTURE) != 0 ? LoopbackFaultKind::kBusy
                                                     : LoopbackFaultKind::kStuck);
  }

  v4l2_streamparm parm{};
  parm.type = V4L2_BUF_TYPE_VIDEO_OUTPUT;
  parm.parm.output.timeperframe = {1, static_cast<uint32_t>(fps)};
  // The declared rate is what readers are told; a device without it still works.
  RetryInterrupted([&] { return calls_.Ioctl(fd_, VIDIOC_S_PARM, &parm); });

  v4l2_format fmt{};
  fmt.type = V4L2_BUF_TYPE_VIDEO_OUTPUT;
  fmt.fmt.pix.width = yuyvWidth;
  fmt.fmt.pix.height = height;
  fmt.fmt.pix.pixelformat = V4L2_PIX_FMT_YUYV;
  fmt.fmt.pix.field = V4L2_FIELD_NONE;
  fmt.fmt.pix.bytesperline = yuyvWidth * 2;
  fmt.fmt.pix.sizeimage = yuyvWidth * 2 * height;
  fmt.fmt.pix.colorspace = V4L2_COLORSPACE_SMPTE170M;
  if (RetryInterrupted([&] { return calls_.Ioctl(fd_, VIDIOC_S_FMT, &fmt); }) != 0) {
    const int e = errno;
    if (e == ENODEV) return Fail(LoopbackFaultKind::kRemoved, e);
    if (e == EBUSY) return Fail(LoopbackFaultKind::kBusy, e);
    return Fail(LoopbackFaultKind::kSizeRefused, e);
  }
  // What it took: a device that readers hold keeps its format whatever is asked.
  const v4l2_pix_format& got = fmt.fmt.pix;
  if (got.width != yuyvWidth || got.height != height || got.pixelformat != V4L2_PIX_FMT_YUYV ||
      (got.bytesperline != 0 && got.bytesperline != yuyvWidth * 2) ||
      got.sizeimage < yuyvWidth * 2 * height) {
    return Fail(LoopbackFaultKind::kSizeRefused, 0, "", got.width, got.height);
  }
  // Only STREAMON marks this opener as the writer; without it the node is left with
  // neither side after close and refuses the next writer.
  int type = V4L2_BUF_TYPE_VIDEO_OUTPUT;
  if (RetryInterrupted([&] { return calls_.Ioctl(fd_, VIDIOC_STREAMON, &type); }) != 0) {
    const int e = errno;
    if (e == ENODEV) return Fail(LoopbackFaultKind::kRemoved, e);
    return Fail(LoopbackFaultKind::kSystem, e, "VIDIOC_STREAMON");
  }

  width_ = width;
  height_ = height;
  yuyvWidth_ = yuyvWidth;
  periodNs_ = 1'000'000'000LL / fps;
  const size_t pictureBytes = size_t{width} * height * 3;
  // What the check could not foresee (memory others took meanwhile, a thread the
  // system will not start) is a fault like the device's own.
  try {
    for (auto& p : pictures_) p.assign(pictureBytes, 0);
    frame_.assign(size_t{yuyvWidth} * 2 * height, 0);
  } catch (const std::bad_alloc&) {
    for (auto& p : pictures_) std::vector<uint8_t>().swap(p);
    std::vector<uint8_t>().swap(frame_);
    return Fail(LoopbackFaultKind::kSystem, ENOMEM, "memory for the pictures");
  }
  back_ = pictures_[0].data();
  pending_ = pictures_[1].data();
  front_ = pictures_[2].data();
  try {
    thread_ = std::thread(&LoopbackWriter::Run, this);
  } catch (const std::system_error& e) {
    return Fail(LoopbackFaultKind::kSystem, e.code().value(), "pthread_create");
  }
  return true;
}

void LoopbackWriter::Stop() {
  if (thread_.joinable()) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  CloseDevice();
}

void LoopbackWriter::WaitUntilShown() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (thread_.joinable() && !fault_ && shown_ < submitted_) progress_.wait(lock);
}

void LoopbackWriter::Finish() {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    if (thread_.joinable()) {
      while (!fault_ && shown_ < submitted_) progress_.wait(lock);
      // A still picture (a run of one frame) is on the device long enough for a
      // reader to take it.
      const int64_t until = shownNs_ + periodNs_;
      while (!fault_ && submitted_ > 0 && calls_.NowNs() < until) {
        calls_.WaitUntil(until, lock, progress_);
      }
    }
  }
  Stop();
}

bool LoopbackWriter::Submit(const uint8_t* bgr, uint16_t width, uint16_t height,
                            int64_t captureNs) {
  if (!thread_.joinable() || width != width_ || height != height_) return false;
  std::memcpy(back_, bgr, size_t{width} * height * 3);
  backCapture_ = captureNs;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    std::swap(back_, pending_);
    std::swap(backCapture_, pendingCapture_);
    fresh_ = true;
    ++submitted_;
  }
  wake_.notify_all();
  return true;
}

bool LoopbackWriter::Running() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return thread_.joinable() && !fault_;
}

std::optional<LoopbackFault> LoopbackWriter::Fault() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return fault_;
}

uint64_t LoopbackWriter::FramesWritten() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return written_;
}

uint64_t LoopbackWriter::FramesRepeated() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return repeated_;
}

void LoopbackWriter::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  // Nothing goes out before the first picture.
  while (!stop_ && !fresh_) wake_.wait(lock);
  int64_t lastWrittenNs = calls_.NowNs();
  while (!stop_) {
    const bool taken = fresh_;
    if (taken) {
      std::swap(front_, pending_);
      std::swap(frontCapture_, pendingCapture_);
      fresh_ = false;
      converted_ = submitted_;
    }
    lock.unlock();
    if (taken) ConvertBgrToYuyv(front_, frame_.data(), width_, height_);
    // One whole frame a call: the module copies it into its next buffer at once.
    const ssize_t n =
        RetryInterrupted([&] { return calls_.Write(fd_, frame_.data(), frame_.size()); });
    const int e = errno;
    const int64_t written = calls_.NowNs();
    if (taken && n == static_cast<ssize_t>(frame_.size()) && onPictureWritten) {
      onPictureWritten(frontCapture_, written);
    }
    lock.lock();
    if (n == static_cast<ssize_t>(frame_.size())) {
      ++written_;
      if (!taken) ++repeated_;
      lastWrittenNs = written;
      if (shown_ != converted_) {
        shown_ = converted_;
        shownNs_ = written;
      }
      progress_.notify_all();
    } else if (n < 0 && (e == EAGAIN || e == EWOULDBLOCK) && written - lastWrittenNs < kStalledNs) {
      // A device that would block drops this frame; the next picture (or the
      // repeat) tries again.
    } else {
      LoopbackFault f;
      f.path = path_;
      if (n >= 0) {
        f.kind = LoopbackFaultKind::kSizeRefused;
      } else if (e == EAGAIN || e == EWOULDBLOCK) {
        f.kind = LoopbackFaultKind::kStalled;
        f.error = e;
      } else if (e == ENODEV) {
        f.kind = LoopbackFaultKind::kRemoved;
        f.error = e;
      } else {
        f.kind = LoopbackFaultKind::kSystem;
        f.error = e;
        f.call = "write";
      }
      fault_ = std::move(f);
      progress_.notify_all();
      // Stopped: no more writes, no spinning, until Stop.
      while (!stop_) wake_.wait(lock);
      break;
    }
    // The next picture, as soon as it comes; without one for a while (the camera
    // stalled, the ticks paused behind a dialog) the last one again, so a reader
    // waiting for frames is not left hanging.
    const int64_t due = written + (taken ? kStallPeriods : 1) * periodNs_;
    while (!stop_ && !fresh_ && calls_.NowNs() < due) calls_.WaitUntil(due, lock, wake_);
  }
}

}  // namespace lumiflic
