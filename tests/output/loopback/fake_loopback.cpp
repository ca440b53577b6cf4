/*
 * Simulates V4L2 loopback nodes in memory, so that a writer can be driven through open, ioctl,
 * write and close without a kernel module. A descriptor leads to its opener, and the opener's path
 * to the node that holds the state. Streaming, writing and closing flip the node's two ready
 * flags, and QUERYCAP turns these into the capabilities that later format calls are checked
 * against. One mutex guards the tables, counters and virtual clock, while written frames pile up
 * in their node for the test.
 */
#include "fake_loopback.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace lumiflic {

namespace {

std::string IoctlName(unsigned long request) {
  switch (request) {
    case VIDIOC_QUERYCAP:
      return "QUERYCAP";
    case VIDIOC_G_FMT:
      return "G_FMT";
    case VIDIOC_S_FMT:
      return "S_FMT";
    case VIDIOC_TRY_FMT:
      return "TRY_FMT";
    case VIDIOC_S_PARM:
      return "S_PARM";
    case VIDIOC_G_PARM:
      return "G_PARM";
    case VIDIOC_STREAMON:
      return "STREAMON";
    case VIDIOC_STREAMOFF:
      return "STREAMOFF";
    default:
      return "ioctl " + std::to_string(request);
  }
}

int Fail(int error) {
  errno = error;
  return -1;
}

}  // namespace

uint32_t FakeLoopbackNode::Caps() const {
  uint32_t caps = V4L2_CAP_STREAMING | V4L2_CAP_READWRITE;
  if (!exclusiveCaps) return caps | V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_VIDEO_OUTPUT;
  if (readyForCapture) caps |= V4L2_CAP_VIDEO_CAPTURE;
  if (readyForOutput) caps |= V4L2_CAP_VIDEO_OUTPUT;
  return caps;
}

// The lock covers the lookup but not later use of the reference. The map never moves its elements,
// so the reference outlives further additions.
FakeLoopbackNode& FakeLoopback::AddNode(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  order_.push_back(path);
  return nodes_[path];
}

FakeLoopbackNode& FakeLoopback::Node(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  return nodes_.at(path);
}

std::vector<std::string> FakeLoopback::VideoNodes() {
  std::lock_guard<std::mutex> lock(mutex_);
  return order_;
}

// The caller must already hold mutex_. Null means the descriptor was never opened or is closed.
FakeLoopbackNode* FakeLoopback::NodeOf(int fd) {
  auto it = openers_.find(fd);
  return it == openers_.end() ? nullptr : &nodes_.at(it->second.path);
}

int FakeLoopback::Open(const char* path, int flags) {
  std::lock_guard<std::mutex> lock(mutex_);
  Record(std::string("open ") + path);
  auto it = nodes_.find(path);
  if (it == nodes_.end()) return Fail(ENOENT);
  FakeLoopbackNode& n = it->second;
  if (n.removed) return Fail(ENODEV);
  if (n.openError != 0) return Fail(n.openError);
  // With maxOpeners at 10, the eleventh simultaneous open gets EBUSY.
  if (n.openers >= n.maxOpeners) return Fail(EBUSY);
  // Only the access mode is compared, so extra flags such as O_NONBLOCK pass.
  if ((flags & O_ACCMODE) != O_RDWR) return Fail(EINVAL);
  ++n.openers;
  // Descriptors count up and are not reused, so a closed one keeps giving EBADF.
  openers_[nextFd_] = Opener{path, false};
  return nextFd_++;
}

int FakeLoopback::Close(int fd) {
  std::lock_guard<std::mutex> lock(mutex_);
  Record("close");
  auto it = openers_.find(fd);
  if (it == openers_.end()) return Fail(EBADF);
  FakeLoopbackNode& n = nodes_.at(it->second.path);
  --n.openers;
  // While a reader still holds the node, capture stays on. If the writer then closes, the next
  // line adds output, and Caps reports both sides.
  if (n.openers == 0) {
    n.readyForCapture = false;
    n.bufferSize = 0;
  }
  if (it->second.writer) n.readyForOutput = true;
  openers_.erase(it);
  return 0;
}

int FakeLoopback::Ioctl(int fd, unsigned long request, void* arg) {
  std::lock_guard<std::mutex> lock(mutex_);
  Record(IoctlName(request));
  FakeLoopbackNode* n = NodeOf(fd);
  if (n == nullptr) return Fail(EBADF);
  if (n->removed) return Fail(ENODEV);
  // A node with another driver name answers QUERYCAP alone, so a device search can tell it apart.
  if (n->driver != "v4l2 loopback" && request != VIDIOC_QUERYCAP) return Fail(EINVAL);
  switch (request) {
    case VIDIOC_QUERYCAP: {
      auto* cap = static_cast<v4l2_capability*>(arg);
      *cap = {};
      // copy() adds no terminator; the zeroed struct and the spare last byte supply it.
      n->driver.copy(reinterpret_cast<char*>(cap->driver), sizeof(cap->driver) - 1);
      n->card.copy(reinterpret_cast<char*>(cap->card), sizeof(cap->card) - 1);
      // This snapshot starts at 0 and is not refreshed by STREAMON or Close, so format calls need
      // a QUERYCAP first.
      n->deviceCaps = n->driver == "v4l2 loopback" ? n->Caps() : V4L2_CAP_VIDEO_CAPTURE;
      cap->device_caps = n->deviceCaps;
      cap->capabilities = n->deviceCaps | V4L2_CAP_DEVICE_CAPS;
      return 0;
    }
    case VIDIOC_S_PARM: {
      auto* parm = static_cast<v4l2_streamparm*>(arg);
      if (parm->type != V4L2_BUF_TYPE_VIDEO_OUTPUT) return Fail(EINVAL);
      n->timePerFrame = parm->parm.output.timeperframe;
      return 0;
    }
    case VIDIOC_G_FMT:
    case VIDIOC_S_FMT: {
      auto* f = static_cast<v4l2_format*>(arg);
      // The core refuses a type the last QUERYCAP did not offer.
      if (f->type != V4L2_BUF_TYPE_VIDEO_OUTPUT || (n->deviceCaps & V4L2_CAP_VIDEO_OUTPUT) == 0) {
        return Fail(EINVAL);
      }
      if (request == VIDIOC_G_FMT) {
        f->fmt.pix = n->format;
        return 0;
      }
      if (n->readyForCapture) {
        f->fmt.pix = n->format;  // negotiated: kept whatever is asked
        return 0;
      }
      v4l2_pix_format& p = f->fmt.pix;
      p.width = std::clamp<uint32_t>(p.width, 1, n->maxWidth);
      p.height = std::clamp<uint32_t>(p.height, 1, n->maxHeight);
      if (p.pixelformat != V4L2_PIX_FMT_YUYV) p.pixelformat = V4L2_PIX_FMT_YUYV;
      p.bytesperline = p.width * 2;
      p.sizeimage = p.bytesperline * p.height;
      p.field = V4L2_FIELD_NONE;
      p.colorspace = V4L2_COLORSPACE_SRGB;
      n->format = p;
      // Rounds up to whole 4096-byte pages: 320x240 needs 153600 bytes and gets 155648. The caller
      // sees the rounded size, while the stored format keeps the exact one.
      n->bufferSize = (p.sizeimage + 4095) / 4096 * 4096;
      p.sizeimage = static_cast<uint32_t>(n->bufferSize);
      return 0;
    }
    case VIDIOC_STREAMON:
      if (*static_cast<int*>(arg) != V4L2_BUF_TYPE_VIDEO_OUTPUT) return Fail(EINVAL);
      openers_.at(fd).writer = true;
      n->readyForOutput = false;
      n->readyForCapture = true;
      return 0;
    // Changes no state: the output side comes back when the writer closes.
    case VIDIOC_STREAMOFF:
      return 0;
    default:
      return Fail(ENOTTY);
  }
}

ssize_t FakeLoopback::Write(int fd, const void* data, size_t size) {
  std::lock_guard<std::mutex> lock(mutex_);
  Record("write");
  FakeLoopbackNode* n = NodeOf(fd);
  if (n == nullptr) return Fail(EBADF);
  if (n->removed) return Fail(ENODEV);
  // A failed write does not advance writes_, so failures continue until the threshold is set
  // again.
  if (writes_ >= failAfter_) return Fail(failErrno_);
  n->readyForOutput = false;
  n->readyForCapture = true;
  // Without S_FMT since the last full close, the buffer takes the kept format's unrounded size.
  if (n->bufferSize == 0) n->bufferSize = n->format.sizeimage;
  const size_t taken = std::min(size, n->bufferSize);
  const auto* bytes = static_cast<const uint8_t*>(data);
  n->frames.emplace_back(bytes, bytes + taken);
  n->frameTimes.push_back(realClock_ ? KernelLoopbackSyscalls().NowNs() : now_);
  ++writes_;
  // The write that brings the countdown to zero still succeeds; calls after it see the node gone.
  // Writes to other nodes count too.
  if (!removePath_.empty() && --removeAfter_ == 0) nodes_.at(removePath_).removed = true;
  return static_cast<ssize_t>(taken);
}

int64_t FakeLoopback::NowNs() {
  if (realClock_) return KernelLoopbackSyscalls().NowNs();
  std::lock_guard<std::mutex> lock(mutex_);
  return now_;
}

// The caller's lock is separate from mutex_, which is released before the wait so that
// SetWriteLimit can get in. The wait has no predicate, so the caller must recheck its condition on
// return.
void FakeLoopback::WaitUntil(int64_t deadlineNs, std::unique_lock<std::mutex>& lock,
                             std::condition_variable& wake) {
  if (realClock_) {
    KernelLoopbackSyscalls().WaitUntil(deadlineNs, lock, wake);
    return;
  }
  {
    std::lock_guard<std::mutex> own(mutex_);
    if (writes_ < writeLimit_) {
      // A deadline already past leaves the clock alone, so virtual time never runs backwards.
      now_ = std::max(now_, deadlineNs);
      return;
    }
    waiting_ = &wake;
  }
  wake.wait(lock);
}

std::vector<std::string> FakeLoopback::Log() {
  std::lock_guard<std::mutex> lock(mutex_);
  return log_;
}

void FakeLoopback::ClearLog() {
  std::lock_guard<std::mutex> lock(mutex_);
  log_.clear();
}

// waiting_ keeps the last condition variable that was parked on, which must still exist when this
// is called.
void FakeLoopback::SetWriteLimit(size_t limit) {
  std::lock_guard<std::mutex> lock(mutex_);
  writeLimit_ = limit;
  if (waiting_ != nullptr) waiting_->notify_all();
}

size_t FakeLoopback::Writes(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  return nodes_.at(path).frames.size();
}

void FakeLoopback::FailWritesAfter(size_t count, int error) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Counts from now and over all nodes: after 5 writes, a count of 2 lets the 6th and 7th through
  // and fails the 8th.
  failAfter_ = writes_ + count;
  failErrno_ = error;
}

// The count must be at least 1, since the countdown is decremented before it is compared with
// zero.
void FakeLoopback::RemoveAfter(const std::string& path, size_t count) {
  std::lock_guard<std::mutex> lock(mutex_);
  removePath_ = path;
  removeAfter_ = count;
}

}  // namespace lumiflic
