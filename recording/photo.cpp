/*
 * Compresses a picture to JPEG in memory and writes it to a new dated file, on a worker thread
 * that holds one photo at a time. Take copies the picture and its details and sets `pending_`; Run
 * saves them, clears `pending_` and then reports the result. The copy is used without the lock
 * because `pending_` decides who owns it: Take while it is false, Run while it is true.
 */
#include "recording/photo.h"

#include <turbojpeg.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "recording/dated_file.h"
#include "recording/user_folders.h"

namespace lumiflic {

JpegEncoder::JpegEncoder() : handle_(tjInitCompress()) {}

JpegEncoder::~JpegEncoder() {
  tjFree(buffer_);
  if (handle_ != nullptr) tjDestroy(handle_);
}

RecordingError JpegEncoder::Encode(const uint8_t* bottomUpBgr, int width, int height, int quality) {
  // Cleared first, so after a failed call `size()` is 0 and not the previous JPEG's length.
  size_ = 0;
  if (handle_ == nullptr) return {RecordingFault::kEncoderMissing, 0, "libturbojpeg"};
  if (bottomUpBgr == nullptr || width <= 0 || height <= 0)
    return {RecordingFault::kNoPicture, 0, {}};
  // The worst case for the size, so that the library never reallocates mid-encode.
  const unsigned long needed = tjBufSize(width, height, TJSAMP_420);
  if (needed == static_cast<unsigned long>(-1)) return {RecordingFault::kEncoder, 0, "size"};
  if (capacity_ < needed) {
    tjFree(buffer_);
    buffer_ = tjAlloc(static_cast<int>(needed));
    // A failed allocation leaves capacity 0, so the next call tries again.
    capacity_ = buffer_ != nullptr ? needed : 0;
    if (buffer_ == nullptr) return {RecordingFault::kEncoder, ENOMEM, "libturbojpeg"};
  }
  // Goes in as the room in the buffer and comes back as the JPEG's length.
  unsigned long size = capacity_;
  // The store is bottom-up; the library reads it so, and writes the JPEG top line first.
  if (tjCompress2(handle_, bottomUpBgr, width, width * 3, height, TJPF_BGR, &buffer_, &size,
                  TJSAMP_420, quality, TJFLAG_BOTTOMUP | TJFLAG_NOREALLOC) != 0) {
    return {RecordingFault::kEncoder, 0, tjGetErrorStr2(handle_)};
  }
  size_ = size;
  return {};
}

PhotoResult SavePhoto(JpegEncoder& encoder, const uint8_t* bottomUpBgr, int width, int height,
                      const std::filesystem::path& folder, const std::tm& local) {
  PhotoResult result;
  // Encoding comes before any disk work, so a picture that cannot be compressed leaves no folder
  // or file behind.
  if (RecordingError e = encoder.Encode(bottomUpBgr, width, height)) {
    result.error = e;
    return result;
  }
  if (RecordingError e = MakeFolder(folder)) {
    result.error = e;
    return result;
  }
  DatedFile file = CreateDatedFile(folder, local, ".jpg");
  if (file.error) {
    result.error = file.error;
    return result;
  }
  int err = WriteAll(file.fd, encoder.data(), encoder.size());
  // Closing can be the first to report a failed write, so its error counts too, unless WriteAll
  // already gave one.
  if (::close(file.fd) != 0 && err == 0) err = errno;
  if (err != 0) {
    ::unlink(file.path.c_str());
    result.error = {FaultOfWriteErrno(err), err, file.path.string()};
    return result;
  }
  result.path = file.path;
  return result;
}

// `thread_` is declared last in the class, so the mutex, the condition and the flags exist before
// Run uses them.
PhotoSaver::PhotoSaver(Done done) : done_(std::move(done)), thread_([this] { Run(); }) {}

PhotoSaver::~PhotoSaver() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

bool PhotoSaver::Take(const FrameStore& store, const std::filesystem::path& folder,
                      const std::tm& local, RecordingError* error) {
  if (error != nullptr) *error = {};
  if (!store.configured() || store.output.size() < store.PictureBytes()) {
    if (error != nullptr) *error = {RecordingFault::kNoPicture, 0, {}};
    return false;
  }
  {
    std::lock_guard lock(mutex_);
    // Returns with `error` cleared, which is how the caller tells a busy saver from a fault.
    if (pending_) return false;
  }
  // The thread touches the copy only while a photo is pending, so it is ours now.
  if (picture_.size() != store.PictureBytes() && !picture_.Allocate(store.PictureBytes())) {
    if (error != nullptr) *error = {RecordingFault::kEncoder, ENOMEM, "picture copy"};
    return false;
  }
  std::memcpy(picture_.data(), store.output.data(), store.PictureBytes());
  width_ = store.width;
  height_ = store.height;
  folder_ = folder;
  local_ = local;
  {
    std::lock_guard lock(mutex_);
    // Set under the mutex, so Run cannot miss it between testing the condition and going to sleep.
    pending_ = true;
  }
  wake_.notify_one();
  return true;
}

bool PhotoSaver::busy() const {
  std::lock_guard lock(mutex_);
  return pending_;
}

void PhotoSaver::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return pending_ || quit_; });
    // Leaves only when nothing is pending, so a photo taken just before the destructor is still
    // saved.
    if (!pending_) return;
    // Unlocked while saving, so that `busy()` and Take answer without waiting for the disk.
    lock.unlock();
    const PhotoResult result =
        SavePhoto(encoder_, picture_.data(), width_, height_, folder_, local_);
    lock.lock();
    // Cleared before the callback, which therefore sees `busy()` as false; the callback runs
    // unlocked because `busy()` takes this same mutex.
    pending_ = false;
    lock.unlock();
    if (done_) done_(result);
    lock.lock();
  }
}

}  // namespace lumiflic
