/*
 * Plays the kernel's side of V4L2 in memory, so that capture code can run without a camera. A path
 * leads to a device and its buffer queue, and a descriptor leads to both through its path. Control
 * follows the real sequence: open, set the format, REQBUFS, QUERYBUF and mmap, QBUF, STREAMON,
 * then poll and DQBUF, with out-of-order calls answered by an errno. Frames move by index from
 * `incoming` to `done` when ProduceOn fills them, while the pixels stay in memory the program has
 * mapped. One mutex guards this state, and Produce wakes a waiting Poll.
 */
#include "fake_v4l2.h"

#include <sys/mman.h>
#include <sys/sysmacros.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace lumiflic::testing {

namespace {

// The default of 1 also answers for MJPEG, whose layout SetCurrent works out without using this
// value.
uint32_t BytesPerPixel(uint32_t fourcc) {
  switch (fourcc) {
    case V4L2_PIX_FMT_YUYV:
      return 2;
    case V4L2_PIX_FMT_BGR24:
    case V4L2_PIX_FMT_RGB24:
      return 3;
    default:
      return 1;
  }
}

// Buffer i is announced at offset i * 2^24, so buffer 2 is at 33554432. The offset is only a token
// that Mmap divides back into the index; it says nothing of where or how large the buffer is.
constexpr int64_t kOffsetStep = 1 << 24;

}  // namespace

// A device given without a current format starts in its first format at that format's first size;
// a `pix` filled in beforehand is kept. The reference returned points into the map and holds until
// Unplug removes the path.
FakeDevice& FakeV4l2::AddDevice(const std::string& path, FakeDevice device) {
  std::lock_guard lock(mutex_);
  if (device.pix.pixelformat == 0 && !device.formats.empty() && !device.formats[0].sizes.empty()) {
    SetCurrent(device, device.formats[0].fourcc, device.formats[0].sizes[0].first,
               device.formats[0].sizes[0].second);
  }
  return devices_[path] = std::move(device);
}

// Derives the row and image sizes from format and size. YUYV at 640x480 without padding gives 1280
// bytes a row and 614400 an image; MJPEG has no rows, so bytesperline is 0 and sizeimage is a
// bound of 615424.
void FakeV4l2::SetCurrent(FakeDevice& d, uint32_t fourcc, uint32_t width, uint32_t height) {
  d.pix = v4l2_pix_format{};
  d.pix.pixelformat = fourcc;
  d.pix.width = width;
  d.pix.height = height;
  d.pix.field = V4L2_FIELD_NONE;
  const uint32_t bpp = BytesPerPixel(fourcc);
  d.pix.bytesperline = fourcc == V4L2_PIX_FMT_MJPEG ? 0 : width * bpp + d.rowPadding;
  d.pix.sizeimage =
      fourcc == V4L2_PIX_FMT_MJPEG ? width * height * 2 + 1024 : d.pix.bytesperline * height;
}

int FakeV4l2::Fail(int error) {
  errno = error;
  return -1;
}

// Null for an unknown descriptor and for one whose device was unplugged. A dead descriptor stays
// dead even when AddDevice puts a device back at the same path.
FakeDevice* FakeV4l2::DeviceOf(int fd) {
  auto it = fds_.find(fd);
  if (it == fds_.end() || it->second.dead) return nullptr;
  return &devices_.at(it->second.path);
}

// Orphans are looked up first, because after an unplug the path may already belong to a new device
// with a queue of its own. The descriptor has to be open, or fds_.at throws.
FakeV4l2::Queue& FakeV4l2::QueueOf(int fd) {
  auto orphan = orphans_.find(fd);
  if (orphan != orphans_.end()) return orphan->second;
  return queues_[fds_.at(fd).path];
}

void FakeV4l2::Unplug(const std::string& path) {
  std::lock_guard lock(mutex_);
  devices_.erase(path);
  auto q = queues_.find(path);
  if (q != queues_.end()) {
    // The buffers stay mapped until the descriptor holding them is closed.
    if (q->second.owner >= 0) {
      // Moving the queue hands over the buffers' storage without copying, so the addresses the
      // program got from Mmap remain valid.
      Queue& orphan = orphans_[q->second.owner] = std::move(q->second);
      orphan.streaming = false;
      // current_ points into the map entry erased below, so it has to follow the queue to its new
      // place first.
      if (current_ == &q->second) current_ = &orphan;
    } else if (current_ == &q->second) {
      current_ = nullptr;
    }
    queues_.erase(q);
  }
  for (auto& [fd, desc] : fds_) {
    if (desc.path == path) desc.dead = true;
  }
}

std::vector<std::string> FakeV4l2::ListDirectory(const std::string& dir) {
  std::lock_guard lock(mutex_);
  std::vector<std::string> names = otherNames;
  for (const auto& [path, device] : devices_) {
    const std::filesystem::path p(path);
    // Gives bare names, not paths: a device at /dev/video0 is listed as video0 when dir is /dev.
    if (p.parent_path() == std::filesystem::path(dir)) names.push_back(p.filename().string());
  }
  return names;
}

int FakeV4l2::Stat(const char* path, struct stat* st) {
  std::lock_guard lock(mutex_);
  auto it = devices_.find(path);
  if (it == devices_.end()) return Fail(ENOENT);
  *st = {};
  st->st_mode = it->second.nodeType | 0660;
  st->st_rdev = makedev(it->second.nodeMajor, 0);
  return 0;
}

int FakeV4l2::Open(const char* path, int) {
  std::lock_guard lock(mutex_);
  ++calls;
  auto it = devices_.find(path);
  // The order of these checks decides which errno wins when several apply: a missing node comes
  // before everything, and `denied` before openError and `busy`.
  if (it == devices_.end()) return Fail(ENOENT);
  if (unplugged_) return Fail(ENODEV);
  if (it->second.denied) return Fail(EACCES);
  if (it->second.openError != 0) return Fail(it->second.openError);
  if (it->second.busy) return Fail(EBUSY);
  fds_[nextFd_] = Descriptor{path};
  ++openFds;
  // Numbers only count up and are not reused, so a descriptor kept after Close gets EBADF instead
  // of reaching another device.
  return nextFd_++;
}

int FakeV4l2::Close(int fd) {
  std::lock_guard lock(mutex_);
  ++calls;
  auto it = fds_.find(fd);
  if (it == fds_.end()) return Fail(EBADF);
  const bool dead = it->second.dead;
  // A library conversion lasts as long as its descriptor; the device itself goes
  // on in the format it converted from.
  static FakeDevice none;
  FakeDevice& d = dead ? none : devices_.at(it->second.path);
  for (const FakeFormat& ff : d.formats) {
    if (ff.fourcc != d.pix.pixelformat || (ff.flags & V4L2_FMT_FLAG_EMULATED) == 0) continue;
    for (const FakeFormat& source : d.formats) {
      if ((source.flags & V4L2_FMT_FLAG_EMULATED) == 0) {
        SetCurrent(d, source.fourcc, d.pix.width, d.pix.height);
        break;
      }
    }
    break;
  }
  // Has to come before fds_.erase, since QueueOf finds the queue through the descriptor's path.
  Queue& q = QueueOf(fd);
  // Closing a descriptor that does not own the buffers leaves another one's stream running. The
  // queue's sequence is not reset, so frame numbers go on with the next owner.
  if (fd == q.owner) {
    q.buffers.clear();
    q.incoming.clear();
    q.done.clear();
    q.streaming = false;
    q.owner = -1;
  }
  if (orphans_.count(fd) != 0) {
    // q refers into this orphan, so it is cleared above before the entry goes, and current_ must
    // not be left pointing at it.
    if (current_ == &orphans_.at(fd)) current_ = nullptr;
    orphans_.erase(fd);
  }
  fds_.erase(it);
  --openFds;
  return 0;
}

bool FakeV4l2::Produce(uint32_t bytesUsed, bool error) {
  std::lock_guard lock(mutex_);
  const bool made = current_ != nullptr && ProduceOn(*current_, bytesUsed, error);
  if (made) produced_.notify_all();
  return made;
}

// Expects the mutex to be held; both Produce and Poll come here. A frame dropped for want of a
// queued buffer does not advance the sequence, so it leaves no gap in the numbers.
bool FakeV4l2::ProduceOn(Queue& q, uint32_t bytesUsed, bool error) {
  if (!q.streaming || q.incoming.empty()) return false;
  // A streaming queue has an owner: STREAMON demands one, REQBUFS refuses to change it while
  // streaming, and Close clears both together.
  const Descriptor& owner = fds_.at(q.owner);
  if (owner.dead) return false;
  const uint32_t index = q.incoming.front();
  q.incoming.pop_front();
  Buffer& b = q.buffers[index];
  const FakeDevice& d = devices_.at(owner.path);
  uint32_t used = d.pix.sizeimage;
  if (!jpegs.empty() && d.pix.pixelformat == V4L2_PIX_FMT_MJPEG) {
    // The pictures repeat in turn: with three of them, sequence 7 delivers jpegs[1]. One longer
    // than the buffer is cut to fit.
    const std::vector<uint8_t>& jpeg = jpegs[q.sequence % jpegs.size()];
    used = static_cast<uint32_t>(std::min(jpeg.size(), b.data.size()));
    std::memcpy(b.data.data(), jpeg.data(), used);
  } else if (fill) {
    fill(b.data.data(), d.pix, q.sequence);
  } else {
    // The fill value wraps at 256: frame 257 is filled with ones.
    std::memset(b.data.data(), static_cast<int>(q.sequence & 0xff), b.data.size());
  }
  // A faulty driver may claim more than its buffer holds.
  b.bytesUsed = std::min<uint32_t>(bytesUsed, used);
  b.flags = error ? V4L2_BUF_FLAG_ERROR : 0;
  b.sequence = q.sequence++;
  // The clock has to be the monotonic one, because DQBUF flags the timestamp as such.
  clock_gettime(CLOCK_MONOTONIC, &b.finished);
  q.done.push_back(index);
  return true;
}

// Like a driver, it adjusts a request instead of refusing it and writes the result back into f. An
// unlisted pixel format becomes the first one the device has.
int FakeV4l2::SetFormat(FakeDevice& d, v4l2_format& f) {
  const FakeFormat* chosen = &d.formats.at(0);
  for (const FakeFormat& ff : d.formats) {
    if (ff.fourcc == f.fmt.pix.pixelformat) chosen = &ff;
  }
  uint32_t w = f.fmt.pix.width, h = f.fmt.pix.height;
  if (chosen->stepwise) {
    // Sizes are only held within the range; its step is not applied.
    const v4l2_frmsize_stepwise& r = chosen->range;
    w = std::clamp(w, r.min_width, r.max_width);
    h = std::clamp(h, r.min_height, r.max_height);
  } else {
    // The nearest size the device has.
    uint64_t best = UINT64_MAX;
    for (auto [sw, sh] : chosen->sizes) {
      // Asked for 500x400 with 320x240 and 640x480 on offer, the distances are 340 and 220, so
      // 640x480 is taken. On a tie the earlier size stays. The signed 64-bit arithmetic keeps a
      // smaller size from wrapping round.
      const uint64_t dist =
          std::abs(int64_t{sw} - f.fmt.pix.width) + std::abs(int64_t{sh} - f.fmt.pix.height);
      if (dist < best) {
        best = dist;
        w = sw;
        h = sh;
      }
    }
  }
  SetCurrent(d, chosen->fourcc, w, h);
  f.fmt.pix = d.pix;
  return 0;
}

int FakeV4l2::Ioctl(int fd, unsigned long request, void* arg) {
  std::lock_guard lock(mutex_);
  ++calls;
  // Recorded before any check, so calls that fail are in the list too.
  ioctls.push_back(request);
  auto desc = fds_.find(fd);
  if (desc == fds_.end()) return Fail(EBADF);
  FakeDevice* d = DeviceOf(fd);
  if (unplugged_ || d == nullptr) return Fail(ENODEV);
  Queue& q = QueueOf(fd);
  switch (request) {
    case VIDIOC_QUERYCAP: {
      auto* cap = static_cast<v4l2_capability*>(arg);
      *cap = v4l2_capability{};
      // The structure was zeroed above, so copying one byte less than the field leaves a
      // terminator even after a long name.
      std::strncpy(reinterpret_cast<char*>(cap->card), d->card.c_str(), sizeof cap->card - 1);
      std::strcpy(reinterpret_cast<char*>(cap->driver), "fake");
      std::strncpy(reinterpret_cast<char*>(cap->bus_info), d->busInfo.c_str(),
                   sizeof cap->bus_info - 1);
      cap->capabilities = d->capabilities;
      cap->device_caps = d->deviceCaps;
      return 0;
    }
    case VIDIOC_ENUM_FMT: {
      auto* desc = static_cast<v4l2_fmtdesc*>(arg);
      // EINVAL past the last entry is how a program learns that the enumeration is over.
      if (desc->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || desc->index >= d->formats.size()) {
        return Fail(EINVAL);
      }
      const FakeFormat& ff = d->formats[desc->index];
      desc->pixelformat = ff.fourcc;
      desc->flags = ff.flags;
      std::strncpy(reinterpret_cast<char*>(desc->description), ff.description.c_str(),
                   sizeof desc->description - 1);
      return 0;
    }
    case VIDIOC_ENUM_FRAMESIZES: {
      auto* size = static_cast<v4l2_frmsizeenum*>(arg);
      for (const FakeFormat& ff : d->formats) {
        if (ff.fourcc != size->pixel_format) continue;
        if (ff.stepwise) {
          // A range is a single answer at index 0; index 1 ends the enumeration.
          if (size->index != 0) return Fail(EINVAL);
          size->type = V4L2_FRMSIZE_TYPE_STEPWISE;
          size->stepwise = ff.range;
          return 0;
        }
        if (size->index >= ff.sizes.size()) return Fail(EINVAL);
        size->type = V4L2_FRMSIZE_TYPE_DISCRETE;
        size->discrete.width = ff.sizes[size->index].first;
        size->discrete.height = ff.sizes[size->index].second;
        return 0;
      }
      return Fail(EINVAL);
    }
    case VIDIOC_ENUM_FRAMEINTERVALS: {
      auto* iv = static_cast<v4l2_frmivalenum*>(arg);
      for (const FakeFormat& ff : d->formats) {
        if (ff.fourcc != iv->pixel_format) continue;
        auto it = ff.intervals.find({iv->width, iv->height});
        if (it == ff.intervals.end() || iv->index >= it->second.size()) return Fail(EINVAL);
        iv->type = V4L2_FRMIVAL_TYPE_DISCRETE;
        iv->discrete = it->second[iv->index];
        return 0;
      }
      return Fail(EINVAL);
    }
    case VIDIOC_G_PARM:
    case VIDIOC_S_PARM: {
      auto* parm = static_cast<v4l2_streamparm*>(arg);
      if (parm->type != V4L2_BUF_TYPE_VIDEO_CAPTURE) return Fail(EINVAL);
      const std::vector<v4l2_fract>* listed = nullptr;
      for (const FakeFormat& ff : d->formats) {
        if (ff.fourcc != d->pix.pixelformat) continue;
        auto it = ff.intervals.find({d->pix.width, d->pix.height});
        if (it != ff.intervals.end() && !it->second.empty()) listed = &it->second;
      }
      if (listed == nullptr) return Fail(ENOTTY);
      auto same = [](const v4l2_fract& a, const v4l2_fract& b) {
        // Compares by cross-multiplying, so 1/30 and 2/60 are equal without any rounding.
        return uint64_t{a.numerator} * b.denominator == uint64_t{b.numerator} * a.denominator;
      };
      if (request == VIDIOC_S_PARM) {
        // As a driver does: the nearest it has; here the asked one if listed.
        const v4l2_fract asked = parm->parm.capture.timeperframe;
        d->timePerFrame = listed->front();
        for (const v4l2_fract& t : *listed) {
          if (same(t, asked)) d->timePerFrame = t;
        }
      }
      bool known = false;
      for (const v4l2_fract& t : *listed) {
        // 0/0 would compare equal to everything when cross-multiplied, so a zero denominator has
        // to be ruled out first.
        known = known || (d->timePerFrame.denominator != 0 && same(t, d->timePerFrame));
      }
      // Also catches an interval left from another format or size that is not listed at the
      // present one.
      if (!known) d->timePerFrame = listed->front();
      parm->parm.capture.capability = V4L2_CAP_TIMEPERFRAME;
      parm->parm.capture.timeperframe = d->timePerFrame;
      return 0;
    }
    case VIDIOC_G_FMT: {
      auto* f = static_cast<v4l2_format*>(arg);
      if (f->type != V4L2_BUF_TYPE_VIDEO_CAPTURE) return Fail(EINVAL);
      f->fmt.pix = d->pix;
      return 0;
    }
    case VIDIOC_S_FMT: {
      auto* f = static_cast<v4l2_format*>(arg);
      if (f->type != V4L2_BUF_TYPE_VIDEO_CAPTURE) return Fail(EINVAL);
      if (!q.buffers.empty()) return Fail(EBUSY);  // as vb2: not while buffers exist
      if (d->stickyMapping && desc->second.mapped) return Fail(EBUSY);
      return SetFormat(*d, *f);
    }
    case VIDIOC_REQBUFS: {
      auto* req = static_cast<v4l2_requestbuffers*>(arg);
      if (req->memory != V4L2_MEMORY_MMAP) return Fail(EINVAL);
      if (q.owner >= 0 && q.owner != fd) return Fail(EBUSY);
      if (q.streaming) return Fail(EBUSY);
      if (d->stickyMapping && desc->second.mapped) return Fail(EBUSY);
      for (const Buffer& b : q.buffers) {
        // Clearing the queue would free memory the program still has mapped, so it must unmap
        // first.
        if (b.mapped) return Fail(EBUSY);
      }
      q.buffers.clear();
      q.incoming.clear();
      q.done.clear();
      q.owner = -1;
      // A count of 0 only frees the buffers. The owner is already cleared, so another descriptor
      // may now request its own.
      if (req->count == 0) return 0;
      // The program has to read the count back: asking for 20 gives 8.
      req->count = std::min<uint32_t>(req->count, 8);
      q.buffers.resize(req->count);
      for (Buffer& b : q.buffers) b.data.assign(d->pix.sizeimage - d->bufferShortfall, 0);
      q.owner = fd;
      return 0;
    }
    case VIDIOC_QUERYBUF: {
      auto* b = static_cast<v4l2_buffer*>(arg);
      if (fd != q.owner || b->index >= q.buffers.size()) return Fail(EINVAL);
      b->length = static_cast<uint32_t>(q.buffers[b->index].data.size());
      b->m.offset = static_cast<uint32_t>(b->index * kOffsetStep);
      return 0;
    }
    case VIDIOC_QBUF: {
      auto* b = static_cast<v4l2_buffer*>(arg);
      // `queued` stays set until DQBUF or STREAMOFF, so a finished buffer that was not yet
      // collected cannot be queued a second time.
      if (fd != q.owner || b->index >= q.buffers.size() || q.buffers[b->index].queued) {
        return Fail(EINVAL);
      }
      q.buffers[b->index].queued = true;
      q.incoming.push_back(b->index);
      return 0;
    }
    case VIDIOC_DQBUF: {
      auto* b = static_cast<v4l2_buffer*>(arg);
      if (fd != q.owner || !q.streaming) return Fail(EINVAL);
      // Does not wait even when nothing is finished; waiting is left to Poll.
      if (q.done.empty()) {
        ++emptyDequeues;
        return Fail(EAGAIN);
      }
      const uint32_t index = q.done.front();
      q.done.pop_front();
      Buffer& buf = q.buffers[index];
      buf.queued = false;
      b->index = index;
      b->bytesused = buf.bytesUsed;
      b->flags = buf.flags | V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC;
      b->sequence = buf.sequence;
      b->length = static_cast<uint32_t>(buf.data.size());
      b->timestamp.tv_sec = buf.finished.tv_sec;
      b->timestamp.tv_usec = buf.finished.tv_nsec / 1000;
      return 0;
    }
    case VIDIOC_STREAMON:
      if (fd != q.owner || q.buffers.empty()) return Fail(EINVAL);
      q.streaming = true;
      // From here on Produce and the test's counters work on this device. The pointer is stable
      // because map entries do not move.
      current_ = &q;
      return 0;
    case VIDIOC_STREAMOFF:
      if (fd != q.owner) return Fail(EINVAL);
      // Every buffer comes back to the program, finished or not.
      q.streaming = false;
      q.incoming.clear();
      q.done.clear();
      // Without this, queueing the buffers again for a restart would answer EINVAL. They stay
      // allocated and mapped, and the owner keeps them.
      for (Buffer& b : q.buffers) b.queued = false;
      return 0;
    default:
      return Fail(ENOTTY);
  }
}

void* FakeV4l2::Mmap(size_t length, int, int, int fd, int64_t offset) {
  std::lock_guard lock(mutex_);
  ++calls;
  auto desc = fds_.find(fd);
  if (unplugged_ || (desc != fds_.end() && desc->second.dead)) {
    errno = ENODEV;
    return MAP_FAILED;
  }
  if (desc == fds_.end()) {
    errno = EBADF;
    return MAP_FAILED;
  }
  Queue& q = QueueOf(fd);
  const int64_t index = offset / kOffsetStep;
  // The length has to be exactly what QUERYBUF reported, and only the descriptor that requested
  // the buffers may map them.
  if (fd != q.owner || offset % kOffsetStep != 0 ||
      index >= static_cast<int64_t>(q.buffers.size()) || length != q.buffers[index].data.size()) {
    errno = EINVAL;
    return MAP_FAILED;
  }
  q.buffers[index].mapped = true;
  // Munmap does not take this mark back, which is what makes stickyMapping last until the
  // descriptor is closed.
  desc->second.mapped = true;
  // The program gets the buffer's own storage, so what ProduceOn writes is visible to it without a
  // copy.
  return q.buffers[index].data.data();
}

int FakeV4l2::Munmap(void* addr, size_t) {
  std::lock_guard lock(mutex_);
  ++calls;
  // Finds the buffer by its start address alone, as there is no descriptor to go by; hence the
  // search through the queues of present and unplugged devices.
  auto unmap = [addr](Queue& q) {
    for (Buffer& b : q.buffers) {
      if (b.data.data() == addr && b.mapped) {
        b.mapped = false;
        return true;
      }
    }
    return false;
  };
  for (auto& [path, q] : queues_) {
    if (unmap(q)) return 0;
  }
  for (auto& [fd, q] : orphans_) {
    if (unmap(q)) return 0;
  }
  // After Close the buffers are gone with the descriptor; unmapping still succeeds.
  return 0;
}

int FakeV4l2::Poll(pollfd* fds, nfds_t count, int timeoutMs) {
  std::unique_lock lock(mutex_);
  if (pollWaits && timeoutMs > 0 && count == 1) {
    auto desc = fds_.find(fds[0].fd);
    if (desc != fds_.end() && !desc->second.dead) {
      // The wait releases the mutex, which lets another thread call Produce or Close meanwhile.
      // The descriptor is therefore looked up afresh on each check and again after the wait.
      produced_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        auto d = fds_.find(fds[0].fd);
        return unplugged_ || d == fds_.end() || d->second.dead || !QueueOf(fds[0].fd).done.empty();
      });
    }
  }
  ++calls;
  pollTimeouts.push_back(timeoutMs);
  if (count != 1) return Fail(EINVAL);
  fds[0].revents = 0;
  auto desc = fds_.find(fds[0].fd);
  if (unplugged_ || (desc != fds_.end() && desc->second.dead)) {
    // A lost device counts as ready with an error, not as a failed poll; the ENODEV comes from the
    // next ioctl.
    fds[0].revents = POLLERR;
    return 1;
  }
  if (desc == fds_.end()) return Fail(EBADF);
  Queue& q = QueueOf(fds[0].fd);
  // Serves single-threaded tests: the frame appears as if it had arrived during the wait. A poll
  // with timeout 0 gets none, and the count drops even if no buffer was queued to take the frame.
  if (q.done.empty() && framesDuringPoll > 0 && timeoutMs > 0) {
    --framesDuringPoll;
    ProduceOn(q, UINT32_MAX, false);
  }
  if (q.done.empty()) return 0;
  fds[0].revents = POLLIN;
  return 1;
}

}  // namespace lumiflic::testing
