#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace lumiflic::res {

// The program's icon as PNG files built into it (res/icons/lumiflic-N.png), one a size.
struct IconImage {
  int size;  // pixels a side
  const uint8_t* png;
  size_t length;
};

std::span<const IconImage> AppIconImages();

}  // namespace lumiflic::res
