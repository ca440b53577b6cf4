/*
 * Looks up the program's fixed strings by number, scanning a short table; an unknown id gives an
 * empty view.
 */
#include "res/strings.h"

namespace lumiflic::res {

const StringEntry kStringTable[] = {
    {128, "Lumiflic"},
    {57344, "Lumiflic"},
};
const size_t kStringTableSize = sizeof kStringTable / sizeof kStringTable[0];

std::string_view LoadResString(uint16_t id) {
  for (size_t i = 0; i < kStringTableSize; ++i) {
    if (kStringTable[i].id == id) return kStringTable[i].text;
  }
  return {};
}

}  // namespace lumiflic::res
