/*
 * Finds video nodes and reads the kernel's fixed-size text. DirectoryNames lists a folder, and
 * VideoNodePaths filters and orders such a list without touching the disk itself.
 */
#include "v4l2/video_node.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <utility>

namespace lumiflic {

std::string KernelText(const uint8_t* field, size_t size) {
  const auto* chars = reinterpret_cast<const char*>(field);
  // strnlen stops at size, so a field without a NUL is not read past its end.
  return std::string(chars, strnlen(chars, size));
}

std::vector<std::string> VideoNodePaths(const std::vector<std::string>& names,
                                        const std::string& dir) {
  constexpr std::string_view kPrefix = "video";
  std::vector<std::pair<uint32_t, std::string>> numbered;
  for (const std::string& name : names) {
    if (name.size() <= kPrefix.size() || !name.starts_with(kPrefix)) continue;
    // Digits only: from_chars takes no sign for an unsigned number, and a number past
    // 32 bits is out of range.
    uint32_t number = 0;
    const char* first = name.data() + kPrefix.size();
    const char* last = name.data() + name.size();
    const auto [end, error] = std::from_chars(first, last, number);
    // "video1a" parses as 1 but stops at the "a", so end differs from last and the name is
    // skipped.
    if (error != std::errc() || end != last) continue;
    numbered.emplace_back(number, (std::filesystem::path(dir) / name).string());
  }
  // Pairs compare by number first, so 9 precedes 10, where plain text order would put "video10"
  // first; equal numbers ("video1", "video01") fall back to the path.
  std::sort(numbered.begin(), numbered.end());
  std::vector<std::string> paths;
  paths.reserve(numbered.size());
  for (auto& entry : numbered) paths.push_back(std::move(entry.second));
  return paths;
}

std::vector<std::string> DirectoryNames(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code error;
  // The error_code overloads report failure without throwing; an error midway ends the loop and
  // keeps the names already read.
  for (auto it = std::filesystem::directory_iterator(dir, error);
       !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    names.push_back(it->path().filename().string());
  }
  return names;
}

}  // namespace lumiflic
