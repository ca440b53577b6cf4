#pragma once

#include <linux/videodev2.h>
#include <sys/stat.h>
#include <time.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "capture/v4l2/v4l2_syscalls.h"

namespace lumiflic::testing {

struct FakeFormat {
  uint32_t fourcc = V4L2_PIX_FMT_YUYV;
  std::string description = "YUYV 4:2:2";
  uint32_t flags = 0;  // V4L2_FMT_FLAG_EMULATED for a libv4l2 conversion
  std::vector<std::pair<uint32_t, uint32_t>> sizes = {{320, 240}, {640, 480}};
  bool stepwise = false;  // then `range` instead of `sizes`
  v4l2_frmsize_stepwise range{};
  // Frame intervals reported at a size (none: ENUM_FRAMEINTERVALS answers EINVAL).
  std::map<std::pair<uint32_t, uint32_t>, std::vector<v4l2_fract>> intervals;
};

struct FakeDevice {
  std::string card = "Fake Camera";
  uint32_t capabilities = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
  uint32_t deviceCaps = 0;  // used when capabilities has V4L2_CAP_DEVICE_CAPS
  bool busy = false;        // open answers EBUSY
  std::vector<FakeFormat> formats = {FakeFormat{}};
  uint32_t rowPadding = 0;       // bytes after each row, in bytesperline
  uint32_t bufferShortfall = 0;  // buffers this much smaller than sizeimage (a faulty driver)
  // Current format; set through SetCurrent so the derived fields agree.
  v4l2_pix_format pix{};
  std::string busInfo = {};  // empty: the device reports none
  bool denied = false;       // open answers EACCES
  int openError = 0;         // open answers this errno (ENXIO, ELOOP, ...)
  // What stat says the node is: a video device (char 81) unless told otherwise.
  mode_t nodeType = S_IFCHR;
  unsigned nodeMajor = 81;
  // As v4l2loopback under libv4l2: a descriptor that has mapped buffers can never
  // change format or request buffers again (EBUSY), even after unmapping them.
  bool stickyMapping = false;
  // The frame interval it runs at, for G_PARM/S_PARM, which it answers only at a
  // size with intervals listed; 0/0: the first listed.
  v4l2_fract timePerFrame{};
};

// A camera named `card` on `bus` offering one format at one size.
inline FakeDevice FakeCamera(const std::string& card, const std::string& bus, uint32_t fourcc,
                             uint32_t w, uint32_t h) {
  FakeDevice d;
  d.card = card;
  d.busInfo = bus;
  FakeFormat f;
  f.fourcc = fourcc;
  f.sizes = {{w, h}};
  d.formats = {f};
  return d;
}

// In-process V4L2 devices that behave as the kernel's buffer queue does: buffers
// queued by the program wait in FIFO order for the camera, finished ones wait in
// FIFO order for DQBUF (EAGAIN when there are none), and after Unplug every call
// on an open descriptor fails with ENODEV. The directory listing holds the
// devices' names. Safe to call from a capture thread and the test at once; a poll
// with a timeout waits for a frame (up to the timeout) when `pollWaits` is set.
class FakeV4l2 final : public V4l2Syscalls {
 public:
  FakeDevice& AddDevice(const std::string& path, FakeDevice device = {});
  FakeDevice& Device(const std::string& path) { return devices_.at(path); }
  static void SetCurrent(FakeDevice& d, uint32_t fourcc, uint32_t width, uint32_t height);

  // The camera side: fills the oldest queued buffer and finishes it. False when
  // no buffer is queued (the frame is dropped, as a real device does).
  bool Produce(uint32_t bytesUsed = UINT32_MAX, bool error = false);
  // Frames the camera finishes while a poll waits (each poll takes one).
  int framesDuringPoll = 0;
  bool pollWaits = false;
  // Writes frame `sequence` into `data` (bytesperline rows); default: every byte = sequence.
  std::function<void(uint8_t* data, const v4l2_pix_format& pix, uint32_t sequence)> fill;

  void Unplug() {
    std::lock_guard lock(mutex_);
    unplugged_ = true;
    produced_.notify_all();
  }
  // One device goes: its node is gone from the listing and open, its descriptors
  // answer ENODEV. AddDevice brings it (or another) back at the path.
  void Unplug(const std::string& path);
  // Frames of a device streaming MJPEG: frame n is jpegs[n % size], its length
  // the bytes used.
  std::vector<std::vector<uint8_t>> jpegs;
  // Names in the listing that are no device (vbi0, video-extra).
  std::vector<std::string> otherNames;

  // Of the device that last started streaming (each device has its own queue).
  size_t Queued() const {
    std::lock_guard lock(mutex_);
    return current_ ? current_->incoming.size() : 0;
  }
  size_t Finished() const {
    std::lock_guard lock(mutex_);
    return current_ ? current_->done.size() : 0;
  }
  size_t BufferCount() const { return current_ ? current_->buffers.size() : 0; }
  uint32_t Produced() const { return current_ ? current_->sequence : 0; }
  const uint8_t* BufferData(uint32_t index) const {
    return current_->buffers.at(index).data.data();
  }

  // Every call the driver made, and the polls with their timeouts.
  size_t calls = 0;
  std::vector<int> pollTimeouts;
  std::vector<unsigned long> ioctls;
  int openFds = 0;
  size_t emptyDequeues = 0;  // DQBUF on an empty queue

  int Open(const char* path, int flags) override;
  int Close(int fd) override;
  int Ioctl(int fd, unsigned long request, void* arg) override;
  void* Mmap(size_t length, int prot, int flags, int fd, int64_t offset) override;
  int Munmap(void* addr, size_t length) override;
  int Poll(pollfd* fds, nfds_t count, int timeoutMs) override;
  std::vector<std::string> ListDirectory(const std::string& dir) override;
  int Stat(const char* path, struct stat* st) override;

 private:
  struct Descriptor {
    std::string path;
    bool dead = false;    // its device was unplugged
    bool mapped = false;  // has mapped buffers (stickyMapping)
  };
  struct Buffer {
    std::vector<uint8_t> data;
    bool queued = false;
    bool mapped = false;
    uint32_t bytesUsed = 0;
    uint32_t flags = 0;
    uint32_t sequence = 0;
    timespec finished{};  // when the camera finished it, the buffer's timestamp
  };
  // A device's buffer queue, as the program sees it.
  struct Queue {
    std::vector<Buffer> buffers;
    std::deque<uint32_t> incoming;
    std::deque<uint32_t> done;
    bool streaming = false;
    int owner = -1;  // descriptor that requested the buffers
    uint32_t sequence = 0;
  };
  int Fail(int error);
  FakeDevice* DeviceOf(int fd);
  Queue& QueueOf(int fd);
  bool ProduceOn(Queue& q, uint32_t bytesUsed, bool error);
  int SetFormat(FakeDevice& d, v4l2_format& f);

  mutable std::recursive_mutex mutex_;
  std::condition_variable_any produced_;
  std::map<std::string, FakeDevice> devices_;
  std::map<int, Descriptor> fds_;
  int nextFd_ = 10;
  std::map<std::string, Queue> queues_;  // of the devices there, by path
  std::map<int, Queue> orphans_;         // of unplugged devices, by the descriptor still on them
  Queue* current_ = nullptr;             // what Produce and the counters speak of
  bool unplugged_ = false;
};

}  // namespace lumiflic::testing
