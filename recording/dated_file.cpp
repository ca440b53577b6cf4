/*
 * Makes new files named by local date and time, and writes buffers to descriptors in full.
 * CreateDatedFile tries the names DatedFileName builds, one clash number after another, until one
 * can be created. Errors travel as errno values, which are turned into a RecordingFault when
 * creation fails.
 */
#include "recording/dated_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace lumiflic {
namespace {

// Enough for a burst of photos within one second; past it something else is wrong.
constexpr int kMaxClash = 9999;

}  // namespace

std::string DatedFileName(const std::tm& local, int clash, std::string_view extension) {
  char stem[64];
  // `tm_year` counts from 1900 and `tm_mon` from 0, so 126 and 11 print as 2026-12.
  std::snprintf(stem, sizeof stem, "%04d-%02d-%02d-%02d%02d%02d", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  std::string name = stem;
  if (clash > 0) name += " (" + std::to_string(clash) + ")";
  name += extension;
  return name;
}

DatedFile CreateDatedFile(const std::filesystem::path& folder, const std::tm& local,
                          std::string_view extension) {
  DatedFile file;
  for (int clash = 0; clash <= kMaxClash; ++clash) {
    file.path = folder / DatedFileName(local, clash, extension);
    file.fd = ::open(file.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (file.fd >= 0) return file;
    // Only a taken name is worth another number; any other error would meet the next name as well.
    if (errno != EEXIST) break;
  }
  // Saved at once, before later calls can change errno.
  const int err = errno;
  switch (err) {
    case EACCES:
    case EPERM:
    case EROFS:
    case ENOENT:
    case ENOTDIR:
      file.error = {RecordingFault::kFolder, err, folder.string()};
      break;
    default:
      file.error = {FaultOfWriteErrno(err), err, file.path.string()};
  }
  file.path.clear();
  return file;
}

std::tm LocalTimeNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

int WriteAll(int fd, const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // Without this, a write that makes no progress would loop forever.
    if (n == 0) return EIO;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return 0;
}

}  // namespace lumiflic
