#pragma once

#include <cstdint>
#include <string_view>

namespace lumiflic::res {

struct StringEntry {
  uint16_t id;
  std::string_view text;  // UTF-8
};

// The string table: the frame's title and the application's name.
extern const StringEntry kStringTable[];
extern const size_t kStringTableSize;

// The text of string `id`, or an empty view.
std::string_view LoadResString(uint16_t id);

constexpr uint16_t IDS_APP_TITLE = 57344;

}  // namespace lumiflic::res
