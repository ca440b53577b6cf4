#include "pipeline/store_size.h"

namespace lumiflic {

uint64_t FrameStoreBytes(const VideoFormat& format) {
  if (format.width < 1 || format.width > 0xFFFF || format.height < 1 || format.height > 0xFFFF) {
    return 0;
  }
  const uint64_t pixels = uint64_t(format.width) * uint64_t(format.height);
  // base, output, current, four history pictures and the gray scratch.
  uint64_t bytes = pixels * 3 * 8;
  if (format.layout == PixelLayout::kYuy2) bytes += pixels * 2;
  return bytes;
}

MemoryFit CheckMemoryFit(uint64_t need, const MemoryLimits& limits) {
  if (limits.addressSpace != 0 && need > limits.addressSpace) {
    return MemoryFit::kExceedsAddressSpace;
  }
  if (limits.physical != 0 && need > limits.physical) return MemoryFit::kExceedsPhysical;
  return MemoryFit::kFits;
}

}  // namespace lumiflic
