#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/fsuid.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "pipeline/frame_store.h"
#include "pipeline/video_format.h"

namespace lumiflic::testing {

// A fresh folder under the temporary folder, removed with everything in it.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "lumiflic-rec-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The local time a recording or a photo is taken at: 22 December 2026, 13:45:01.
inline const std::tm kShotTime = [] {
  std::tm t{};
  t.tm_year = 126;
  t.tm_mon = 11;
  t.tm_mday = 22;
  t.tm_hour = 13;
  t.tm_min = 45;
  t.tm_sec = 1;
  return t;
}();

// A store for a BGR24 camera of `width` x `height`.
inline FrameStore Bgr24Store(int width, int height) {
  FrameStore store;
  EXPECT_EQ(ConfigureFrameStore(store, MakeBgr24Format(width, height)), ConfigureResult::kOk);
  return store;
}

// A camera-like picture, bottom-up BGR: smooth gradients, a soft-edged disc that
// moves with `frame`, a little noise. Cameras do not give one-pixel colour edges,
// which 4:2:0 chroma cannot keep.
inline std::vector<uint8_t> MakePicture(int width, int height, int frame = 0) {
  std::vector<uint8_t> picture(static_cast<size_t>(width) * height * 3);
  const double cx = width * (0.3 + 0.05 * (frame % 8)), cy = height * 0.5;
  const double radius = height * 0.25;
  uint32_t noise = 12345u + static_cast<uint32_t>(frame);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = picture.data() + static_cast<size_t>(height - 1 - y) * width * 3;
    for (int x = 0; x < width; ++x) {
      const double d = std::hypot(x - cx, y - cy);
      const double disc = std::clamp((radius - d) / 6.0, 0.0, 1.0);
      noise = noise * 1664525u + 1013904223u;
      const int n = static_cast<int>(noise >> 30) - 2;  // -2..1
      const double b = 40 + 150.0 * x / width, g = 60 + 120.0 * y / height,
                   r = 90 + 80.0 * (x + y) / (width + height);
      const auto mix = [&](double base, double inDisc) {
        return static_cast<uint8_t>(
            std::clamp(std::lround(base * (1 - disc) + inDisc * disc) + n, 0L, 255L));
      };
      row[3 * x] = mix(b, 60);
      row[3 * x + 1] = mix(g, 170);
      row[3 * x + 2] = mix(r, 220);
    }
  }
  return picture;
}

inline double Psnr(const uint8_t* a, const uint8_t* b, size_t size) {
  double sum = 0;
  for (size_t i = 0; i < size; ++i) {
    const double d = static_cast<double>(a[i]) - b[i];
    sum += d * d;
  }
  if (sum == 0) return 99;
  return 10 * std::log10(255.0 * 255.0 * static_cast<double>(size) / sum);
}

// Limits the size of any file the process writes; a write past it fails with EFBIG
// instead of the signal that would end the process.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    savedSignal_ = signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, savedSignal_);
  }

 private:
  rlimit saved_{};
  sighandler_t savedSignal_{};
};

// Makes `folder` read-only for the calling thread. Root passes any mode bits, so as
// root the thread also takes the file-system identity of an ordinary user.
class ReadOnlyFolder {
 public:
  explicit ReadOnlyFolder(std::filesystem::path folder) : folder_(std::move(folder)) {
    chmod(folder_.c_str(), 0555);
    if (geteuid() == 0) setfsuid(65534);
  }
  ~ReadOnlyFolder() {
    if (geteuid() == 0) setfsuid(0);
    chmod(folder_.c_str(), 0755);
  }

 private:
  std::filesystem::path folder_;
};

inline std::vector<std::filesystem::path> FilesIn(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace lumiflic::testing
