#include "pipeline/store_size.h"

namespace lumiflic {

uint64_t FrameStoreBytes(const VideoFormat& format) {
  if (format.biWidth < 1 || format.biWidth > 0xFFFF || format.biHeight < 1 ||
      format.biHeight > 0xFFFF) {
    return 0;
  }
  const uint64_t pixels = uint64_t(format.biWidth) * uint64_t(format.biHeight);
  // base, output, current, four history pictures and the gray scratch.
  uint64_t bytes = pixels * 3 * 8;
  if (format.biCompression == kFourccYuy2) bytes += pixels * 2;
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
