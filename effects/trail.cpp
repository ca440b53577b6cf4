#include "effects/trail.h"

#include <algorithm>
#include <cstring>

namespace lumiflic {

namespace {

// out = (a + b) / 2 for `count` bytes; the sum is at most 510, so it rounds down.
void BlendHalfRow(const uint8_t* a, const uint8_t* b, uint8_t* out, size_t count) {
  for (size_t i = 0; i < count; ++i) out[i] = static_cast<uint8_t>((a[i] + b[i]) / 2);
}

}  // namespace

void BlendAfterimageRow(const uint8_t* current, const uint8_t* h0, const uint8_t* h1,
                        const uint8_t* h2, const uint8_t* h3, uint8_t* out, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    // At most 25 * 255 = 6375; the weights add up to 25, so equal inputs stay as they are.
    const unsigned sum = 9u * current[i] + 7u * h0[i] + 5u * h1[i] + 3u * h2[i] + h3[i];
    out[i] = static_cast<uint8_t>(sum / 25);
  }
}

void ApplyInvisibleMan(FrameStore& store) {
  // While the counter is 0 the base of this run has not been registered yet.
  const Region& r = store.region;
  if (store.frameCounter == 0 || !store.configured() || r.empty()) return;
  const size_t first = static_cast<size_t>(r.left) * 3;
  const size_t bytes = static_cast<size_t>(r.right - r.left) * 3;
  for (int32_t y = r.top; y < r.bottom; ++y) {
    BlendHalfRow(store.Row(store.current, y) + first, store.Row(store.base, y) + first,
                 store.Row(store.output, y) + first, bytes);
  }
}

void ApplyAfterimage(FrameStore& store) {
  const int counter = store.frameCounter;
  if (counter == 0 || !store.configured()) return;

  const Region& r = store.region;
  if (counter >= kFrameCounterMax && !r.empty()) {
    const size_t first = static_cast<size_t>(r.left) * 3;
    const size_t bytes = static_cast<size_t>(r.right - r.left) * 3;
    for (int32_t y = r.top; y < r.bottom; ++y) {
      BlendAfterimageRow(
          store.Row(store.current, y) + first, store.Row(store.history[0], y) + first,
          store.Row(store.history[1], y) + first, store.Row(store.history[2], y) + first,
          store.Row(store.history[3], y) + first, store.Row(store.output, y) + first, bytes);
    }
  }

  // During the warm-up only the slots that the ticks since the reset have filled
  // move on. From the older end, so that nothing is overwritten before it has moved.
  const int newest = std::min(counter, kHistoryCount - 1);
  for (int k = newest; k >= 1; --k) {
    std::memcpy(store.history[k].data(), store.history[k - 1].data(), store.PictureBytes());
  }
}

}  // namespace lumiflic
