#pragma once

#include <cstdint>

#include "pipeline/frame_store.h"

namespace lumiflic {

// 3x3 taps, rows from the picture row above to the row below, columns left to right.
using ReliefKernel = int8_t[3][3];

// Light lines on black wherever the picture has an edge, whichever way it runs.
inline constexpr ReliefKernel WoodcutKernel = {{1, 1, 1}, {1, -8, 1}, {1, 1, 1}};
// Brightness change from left to right, around a middle gray.
inline constexpr ReliefKernel EngravingKernel = {{-1, 0, 1}, {-1, 0, 1}, {-1, 0, 1}};

// Eight-neighbour mean of current's region interior into output, then output over current.
void SmoothRegion(FrameStore& store);

void ApplyWoodcut(FrameStore& store, int8_t strength);
void ApplyEngraving(FrameStore& store, int8_t strength);

// The passes one after the other over the whole region with the plain row kernels:
// the reference the two effects (one sweep, fast row kernels) must match.
void ApplyWoodcutReference(FrameStore& store, int8_t strength);
void ApplyEngravingReference(FrameStore& store, int8_t strength);

// Strengths stay within 1..5.
void RaiseStrength(int8_t& strength);
void LowerStrength(int8_t& strength);

// Row kernels over `count` B,G,R pixels of the region interior. Each XxxRowReference
// is the plain form, the reference its XxxRow must match byte for byte; XxxRow runs
// the fastest form this processor has. `above`, `row` and `below` point at the first
// pixel to be written in the picture rows y - 1, y and y + 1; each pixel's left and
// right neighbours are read too.
void SmoothRow(const uint8_t* above, const uint8_t* row, const uint8_t* below, uint8_t* dst,
               int32_t count);
void SmoothRowReference(const uint8_t* above, const uint8_t* row, const uint8_t* below,
                        uint8_t* dst, int32_t count);
// The rows are gray pictures (the level in B is the one read); the value goes to B, G and R.
void WoodcutRow(const uint8_t* above, const uint8_t* row, const uint8_t* below, uint8_t* dst,
                int32_t count, int8_t strength);
void WoodcutRowReference(const uint8_t* above, const uint8_t* row, const uint8_t* below,
                         uint8_t* dst, int32_t count, int8_t strength);
void EngravingRow(const uint8_t* above, const uint8_t* row, const uint8_t* below, uint8_t* dst,
                  int32_t count, int8_t strength);
void EngravingRowReference(const uint8_t* above, const uint8_t* row, const uint8_t* below,
                           uint8_t* dst, int32_t count, int8_t strength);

// The AVX2 forms by name, to be compared with the plain forms; null where the
// processor has no AVX2 (pipeline/simd.h) or the build has none.
struct ReliefRowsAvx2 {
  void (*smooth)(const uint8_t* above, const uint8_t* row, const uint8_t* below, uint8_t* dst,
                 int32_t count) = nullptr;
  void (*woodcut)(const uint8_t* above, const uint8_t* row, const uint8_t* below, uint8_t* dst,
                  int32_t count, int8_t strength) = nullptr;
  void (*engraving)(const uint8_t* above, const uint8_t* row, const uint8_t* below, uint8_t* dst,
                    int32_t count, int8_t strength) = nullptr;
};
ReliefRowsAvx2 ReliefAvx2Forms();

}  // namespace lumiflic
