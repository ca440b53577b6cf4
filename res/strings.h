#pragma once

#include <cstdint>
#include <string_view>

namespace lumiflic::res {

struct StringEntry {
  uint16_t id;
  std::string_view text;  // UTF-8
};

// The string table: the frame's title, the application's name and the class
// library's prompts and indicators. The frame has no status bar, so only the
// titles are shown.
extern const StringEntry kStringTable[];
extern const size_t kStringTableSize;

// The text of string `id`, or an empty view.
std::string_view LoadResString(uint16_t id);

constexpr uint16_t IDS_APP_TITLE = 57344;

}  // namespace lumiflic::res
