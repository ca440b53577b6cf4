#pragma once

#include <cstddef>
#include <cstdint>

namespace lumiflic {

// Copies smaller than this stay in cache: streaming stores would only push them
// out, so the fast forms stream only pictures at least this large.
constexpr size_t kStreamedCopyMin = 256 * 1024;

// Up to three pictures that receive the same bytes in one pass: a frame arrival
// fills current and output alike.
struct PictureTargets {
  static constexpr int kMax = 3;
  uint8_t* at[kMax] = {};
  int count = 0;
  // The last `streamed` targets are not read again soon: the fast forms write them
  // past the caches, which keeps the caches for the pictures read next. Whole
  // pictures no longer fit in them all.
  int streamed = 0;

  // Targets read soon come first.
  void Add(uint8_t* p) { at[count++] = p; }
  void AddStreamed(uint8_t* p) {
    at[count++] = p;
    ++streamed;
  }
  // The same targets moved on by `offset` bytes.
  PictureTargets Shifted(size_t offset) const {
    PictureTargets t = *this;
    for (int i = 0; i < count; ++i) t.at[i] += offset;
    return t;
  }
};

// Copies n bytes of `src` into every target (none may overlap `src`). Runs the
// fastest form this processor has; both give the same bytes.
void CopyToTargets(const uint8_t* src, const PictureTargets& targets, size_t n);

// One memcpy per target.
void CopyToTargetsPlain(const uint8_t* src, const PictureTargets& targets, size_t n);

// One read of `src` for every target, with streaming stores into the streamed
// ones. Only to be called when CpuHasAvx2() says so.
void CopyToTargetsAvx2(const uint8_t* src, const PictureTargets& targets, size_t n);

}  // namespace lumiflic
