#include "effects/motion.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

namespace lumiflic {

namespace {

constexpr int kSwayStep = 9;
constexpr int32_t kSlideStep = 10;

// a mod n in 0..n - 1, also for negative a.
int32_t WrapIndex(int32_t a, int32_t n) {
  const int32_t r = a % n;
  return r < 0 ? r + n : r;
}

// Pixel x of dst becomes pixel (x + shift) mod width of src, for shift in
// 0..width - 1: the content moves left by shift, and what leaves on the left comes
// back on the right. Two block copies.
void RotateRowLeft(const uint8_t* src, uint8_t* dst, int32_t width, int32_t shift) {
  const size_t kept = static_cast<size_t>(width - shift) * 3;
  const size_t wrapped = static_cast<size_t>(shift) * 3;
  std::memcpy(dst, src + wrapped, kept);
  std::memcpy(dst + kept, src, wrapped);
}

// Only the offset that the direction uses is ever reset, so the other one just
// grows. It stops short of overflowing; a value that large is past every 16-bit
// frame size, so the first tick in a direction that uses it still resets it to 0.
int32_t AdvanceSlideOffset(int32_t offset) {
  return offset > std::numeric_limits<int32_t>::max() - kSlideStep ? offset : offset + kSlideStep;
}

}  // namespace

void StepSway(EffectState& state) {
  const int amplitude = state.swayAmplitude;
  state.swayOffset =
      static_cast<int8_t>(state.swayOffset + (state.swayForward != 0 ? kSwayStep : -kSwayStep));
  if (state.swayOffset > amplitude) {
    state.swayOffset = static_cast<int8_t>(amplitude);
    state.swayForward = 0;
  } else if (state.swayOffset < -amplitude) {
    state.swayOffset = static_cast<int8_t>(-amplitude);
    state.swayForward = 1;
  }
}

SwayRows::SwayRows(const EffectState& state, int32_t width)
    : amplitude_(state.swayAmplitude),
      width_(width),
      shift_(state.swayOffset),
      forward_(state.swayForward != 0) {}

int32_t SwayRows::Next() {
  // Frames narrower than the shift rotate by its remainder.
  const int32_t left = WrapIndex(shift_, width_);
  // The zigzag down the band: slope one pixel a row, turning one row past the
  // amplitude. |shift| stays within amplitude + 1 (41 at most), so the 8 bits never
  // wrap.
  shift_ = static_cast<int8_t>(forward_ ? shift_ + 1 : shift_ - 1);
  if (shift_ > amplitude_) {
    forward_ = false;
  } else if (shift_ < -amplitude_) {
    forward_ = true;
  }
  return left;
}

void ApplySway(FrameStore& store, EffectState& state) {
  StepSway(state);
  // Rows move sideways whole, so only the band's rows count: left and right do not.
  const Region& r = store.region;
  if (!store.configured()) return;
  SwayRows rows(state, store.width);
  for (int32_t y = r.top; y < r.bottom; ++y) {
    RotateRowLeft(store.Row(store.current, y), store.Row(store.output, y), store.width,
                  rows.Next());
  }
}

void ApplySlide(FrameStore& store, EffectState& state) {
  state.slideX = AdvanceSlideOffset(state.slideX);
  state.slideY = AdvanceSlideOffset(state.slideY);
  const int direction = state.slideDirection;
  const bool sideways = direction == 0 || direction == 2;
  const bool downwards = direction == 1 || direction == 2;
  // A reset goes to 0, not to the remainder.
  if (sideways && state.slideX >= store.width) state.slideX = 0;
  if (downwards && state.slideY >= store.height) state.slideY = 0;
  if (!store.configured() || !(sideways || downwards)) return;

  const int32_t width = store.width;
  const int32_t height = store.height;
  const Region& r = store.region;
  // Content moving right by slideX is a left rotation by width - slideX.
  const int32_t leftShift = (width - WrapIndex(state.slideX, width)) % width;
  const int32_t down = WrapIndex(state.slideY, height);
  // Output row y shows current row (y - down) mod height.
  auto sourceRow = [&](int32_t y) { return y >= down ? y - down : y - down + height; };

  // Each direction takes the region only across its motion: sideways the band's
  // rows (whatever left and right), downwards its columns (whatever top and bottom),
  // both ways none of it.
  if (direction == 0) {
    for (int32_t y = r.top; y < r.bottom; ++y) {
      RotateRowLeft(store.Row(store.current, y), store.Row(store.output, y), width, leftShift);
    }
  } else if (direction == 1) {
    if (r.left >= r.right) return;
    const size_t first = static_cast<size_t>(r.left) * 3;
    const size_t bytes = static_cast<size_t>(r.right - r.left) * 3;
    for (int32_t y = 0; y < height; ++y) {
      std::memcpy(store.Row(store.output, y) + first,
                  store.Row(store.current, sourceRow(y)) + first, bytes);
    }
  } else {
    for (int32_t y = 0; y < height; ++y) {
      RotateRowLeft(store.Row(store.current, sourceRow(y)), store.Row(store.output, y), width,
                    leftShift);
    }
  }
}

void RaiseSwayAmplitude(EffectState& state) {
  if (state.swayAmplitude < 40) state.swayAmplitude = static_cast<uint8_t>(state.swayAmplitude + 5);
}

void LowerSwayAmplitude(EffectState& state) {
  if (state.swayAmplitude > 10) state.swayAmplitude = static_cast<uint8_t>(state.swayAmplitude - 5);
}

void NextSlideDirection(EffectState& state) {
  int d = state.slideDirection + 1;
  if (d > 2) d = 0;
  state.slideDirection = static_cast<int8_t>(d);
}

void PreviousSlideDirection(EffectState& state) {
  int d = state.slideDirection - 1;
  if (d < 0) d = 2;
  state.slideDirection = static_cast<int8_t>(d);
}

}  // namespace lumiflic
