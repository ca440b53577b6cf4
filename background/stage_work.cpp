/*
 * Splits the store's one stageWork buffer into the background stage's arrays; the pointers lead
 * into that buffer and hold only while its memory stays in place. Array lengths come from the
 * picture's size rounded up to cells and blur cells. A cursor takes the ranges one after another
 * and remembers a failure, so one check after the last range is enough.
 */
#include "background/stage_work.h"

#include "pipeline/store_size.h"

namespace lumiflic::background {

namespace {

class Carver {
 public:
  Carver(uint8_t* data, size_t size) : at_(data), end_(data + size) {}

  template <typename T>
  T* Take(size_t count) {
    constexpr uintptr_t kAlign = 64;
    const uintptr_t p = reinterpret_cast<uintptr_t>(at_);
    // Pads up to the next multiple of 64: an address with remainder 36 moves on by 28, an aligned
    // one by 0.
    uint8_t* start = at_ + ((kAlign - p % kAlign) % kAlign);
    const size_t bytes = count * sizeof(T);
    // The padding alone can pass the end, and the difference below would then wrap to a huge size.
    if (start > end_ || size_t(end_ - start) < bytes) {
      ok_ = false;
      return nullptr;
    }
    at_ = start + bytes;
    return reinterpret_cast<T*>(start);
  }
  bool ok() const { return ok_; }

 private:
  uint8_t* at_;
  uint8_t* end_;
  bool ok_ = true;
};

}  // namespace

bool CarveStageWork(FrameStore& store, StageWork& w) {
  w = StageWork{};
  if (!store.configured() || store.stageWork.empty()) return false;
  w.width = store.width;
  w.height = store.height;
  constexpr int kCell = static_cast<int>(kStageCell);
  w.cw = (w.width + kCell - 1) / kCell;
  w.ch = (w.height + kCell - 1) / kCell;
  w.bw = (w.cw + 1) / 2;
  w.bh = (w.ch + 1) / 2;
  const size_t cells = w.cells(), blurCells = size_t(w.bw) * size_t(w.bh);
  Carver c(store.stageWork.data(), store.stageWork.size());
  w.base = c.Take<uint16_t>(cells * 3);
  w.live = c.Take<uint16_t>(cells * 3);
  w.diff = c.Take<uint16_t>(cells);
  w.held = c.Take<uint8_t>(cells);
  w.person = c.Take<uint8_t>(cells);
  w.scratch = c.Take<uint8_t>(cells);
  w.alpha = c.Take<uint8_t>(cells);
  w.queue = c.Take<uint32_t>(cells);
  w.blur = c.Take<float>(blurCells * 4);
  w.blurTmp = c.Take<float>((blurCells + size_t(w.bw)) * 4);
  w.blurred = c.Take<uint8_t>(blurCells * 3);
  w.rowSum = c.Take<uint16_t>(size_t(w.width) * 3);
  for (int k = 0; k < 2; ++k) {
    w.alphaRows[k] = c.Take<uint8_t>(size_t(w.cw) * kCell * 3);
    w.colourRows[k] = c.Take<uint8_t>(size_t(w.bw) * kCell * 2 * 3);
  }
  // A failed Take does not move the cursor, so a smaller array after it may still fit; clearing w
  // leaves no half-filled layout behind.
  if (!c.ok()) w = StageWork{};
  return c.ok();
}

}  // namespace lumiflic::background
