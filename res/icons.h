#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace lumiflic::res {

// Icon group 128 as PNG files built into the program (res/icons/lumiflic-N.png).
struct IconImage {
  int size;  // pixels a side
  const uint8_t* png;
  size_t length;
};

std::span<const IconImage> AppIconImages();

}  // namespace lumiflic::res
