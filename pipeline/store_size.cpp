/*
 * Sums in 64 bits the bytes a frame store needs, work area included, and compares such a need with
 * the known limits.
 */
#include "pipeline/store_size.h"

namespace lumiflic {

uint64_t FrameStoreBytes(const VideoFormat& format) {
  // Must precede the casts below, which would turn a negative size into a huge count.
  if (format.width < 1 || format.width > 0xFFFF || format.height < 1 || format.height > 0xFFFF) {
    return 0;
  }
  const uint64_t pixels = uint64_t(format.width) * uint64_t(format.height);
  // base, output, current, four history pictures, the gray scratch and the backdrop.
  uint64_t bytes = pixels * 3 * 9 + StageWorkBytes(format.width, format.height);
  if (format.layout == PixelLayout::kYuy2) bytes += pixels * 2;
  return bytes;
}

uint64_t StageWorkBytes(uint32_t width, uint32_t height) {
  const uint64_t cw = (width + kStageCell - 1) / kStageCell;
  const uint64_t ch = (height + kStageCell - 1) / kStageCell;
  // Halves round up as well: width 641 gives cw = 161 and 81 blur columns.
  const uint64_t blurCells = ((cw + 1) / 2) * ((ch + 1) / 2);
  return cw * ch * kStageBytesPerCell + blurCells * kStageBytesPerBlurCell +
         uint64_t{width} * kStageBytesPerColumn + kStageSlack;
}

MemoryFit CheckMemoryFit(uint64_t need, const MemoryLimits& limits) {
  // Tested first, so a need beyond both limits reports the address space.
  if (limits.addressSpace != 0 && need > limits.addressSpace) {
    return MemoryFit::kExceedsAddressSpace;
  }
  if (limits.physical != 0 && need > limits.physical) return MemoryFit::kExceedsPhysical;
  return MemoryFit::kFits;
}

}  // namespace lumiflic
