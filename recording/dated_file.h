#pragma once

#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>

#include "recording/recording_error.h"

namespace lumiflic {

// "2026-12-22-134501.jpg" for clash 0, "2026-12-22-134501 (1).jpg" for clash 1, ...
std::string DatedFileName(const std::tm& local, int clash, std::string_view extension);

// A file made new for writing; the descriptor belongs to whoever holds it.
struct DatedFile {
  int fd = -1;
  std::filesystem::path path;
  RecordingError error;
};

// Creates the first free dated name in `folder`, exclusively (O_EXCL), so an
// existing file is never opened, let alone overwritten.
DatedFile CreateDatedFile(const std::filesystem::path& folder, const std::tm& local,
                          std::string_view extension);

// The local time now, as file names take it.
std::tm LocalTimeNow();

// Writes all of `size` bytes, retrying short writes; 0 or the errno.
int WriteAll(int fd, const void* data, size_t size);

}  // namespace lumiflic
