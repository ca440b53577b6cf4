#pragma once

#include <cstddef>
#include <cstdint>

#include "pipeline/frame_store.h"

namespace lumiflic {

void ApplyInvisibleMan(FrameStore& store);
void ApplyAfterimage(FrameStore& store);

// The afterimage blend of `count` bytes (channels) in its plain form, the reference
// every faster form must match byte for byte:
// out = (9 current + 7 h0 + 5 h1 + 3 h2 + h3) / 25, rounded down; h0 the newest.
void BlendAfterimageRow(const uint8_t* current, const uint8_t* h0, const uint8_t* h1,
                        const uint8_t* h2, const uint8_t* h3, uint8_t* out, size_t count);

}  // namespace lumiflic
