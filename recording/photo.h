#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

#include "pipeline/frame_store.h"
#include "pipeline/picture_buffer.h"
#include "recording/recording_error.h"

namespace lumiflic {

constexpr int kPhotoQuality = 90;

// JPEG of a bottom-up BGR picture (rows of width*3 bytes), written top line first.
// The output buffer is kept from call to call.
class JpegEncoder {
 public:
  JpegEncoder();
  ~JpegEncoder();
  JpegEncoder(const JpegEncoder&) = delete;
  JpegEncoder& operator=(const JpegEncoder&) = delete;

  RecordingError Encode(const uint8_t* bottomUpBgr, int width, int height,
                        int quality = kPhotoQuality);
  const uint8_t* data() const { return buffer_; }
  size_t size() const { return size_; }

 private:
  void* handle_ = nullptr;
  unsigned char* buffer_ = nullptr;
  unsigned long capacity_ = 0;
  size_t size_ = 0;
};

struct PhotoResult {
  std::filesystem::path path;  // the saved file, empty on failure
  RecordingError error;
};

// Saves the picture as <folder>/<date and time>.jpg, making the folder when
// missing. A file that could not be written whole is removed.
PhotoResult SavePhoto(JpegEncoder& encoder, const uint8_t* bottomUpBgr, int width, int height,
                      const std::filesystem::path& folder, const std::tm& local);

// Takes photos without holding up the caller: the picture is copied, then encoded
// and written on a thread of its own, one photo at a time.
class PhotoSaver {
 public:
  // Runs on the saver's thread once a photo is saved or has failed.
  using Done = std::function<void(const PhotoResult&)>;

  explicit PhotoSaver(Done done);
  ~PhotoSaver();  // finishes the photo in progress
  PhotoSaver(const PhotoSaver&) = delete;
  PhotoSaver& operator=(const PhotoSaver&) = delete;

  // Copies the store's painted picture. kNoPicture when the store holds none;
  // false (nothing taken) while the previous photo is still being saved.
  bool Take(const FrameStore& store, const std::filesystem::path& folder, const std::tm& local,
            RecordingError* error = nullptr);
  bool busy() const;

 private:
  void Run();

  Done done_;
  JpegEncoder encoder_;
  PictureBuffer picture_;
  int width_ = 0;
  int height_ = 0;
  std::filesystem::path folder_;
  std::tm local_{};
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool pending_ = false;
  bool quit_ = false;
  std::thread thread_;
};

}  // namespace lumiflic
