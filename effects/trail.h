#pragma once

#include <cstddef>
#include <cstdint>

#include "pipeline/frame_store.h"

namespace lumiflic {

void ApplyInvisibleMan(FrameStore& store);
void ApplyAfterimage(FrameStore& store);

// Row kernels over `count` bytes (channels). Each XxxRowReference is the plain form,
// the reference its XxxRow must match byte for byte; XxxRow runs the fastest form
// this processor has.

// The afterimage blend: out = (9 current + 7 h0 + 5 h1 + 3 h2 + h3) / 25, rounded
// down; h0 the newest.
void BlendAfterimageRow(const uint8_t* current, const uint8_t* h0, const uint8_t* h1,
                        const uint8_t* h2, const uint8_t* h3, uint8_t* out, size_t count);
void BlendAfterimageRowReference(const uint8_t* current, const uint8_t* h0, const uint8_t* h1,
                                 const uint8_t* h2, const uint8_t* h3, uint8_t* out, size_t count);

// The invisible man's blend: out = (a + b) / 2, rounded down.
void BlendHalfRow(const uint8_t* a, const uint8_t* b, uint8_t* out, size_t count);
void BlendHalfRowReference(const uint8_t* a, const uint8_t* b, uint8_t* out, size_t count);

// The AVX2 forms by name, to be compared with the plain forms; null where the
// processor has no AVX2 (pipeline/simd.h) or the build has none.
struct TrailRowsAvx2 {
  void (*half)(const uint8_t* a, const uint8_t* b, uint8_t* out, size_t count) = nullptr;
  void (*afterimage)(const uint8_t* current, const uint8_t* h0, const uint8_t* h1,
                     const uint8_t* h2, const uint8_t* h3, uint8_t* out, size_t count) = nullptr;
};
TrailRowsAvx2 TrailAvx2Forms();

}  // namespace lumiflic
