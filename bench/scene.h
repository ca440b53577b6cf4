#pragma once

#include <cstdint>
#include <vector>

namespace lumiflic::bench {

// A camera-like picture: gradients, hard-edged shapes, a little sensor noise, so
// that data-dependent branches (clamps, relief mapping) see what a camera gives.
// Bottom-up B,G,R, rows of width * 3 bytes.
std::vector<uint8_t> MakeSceneBgr(int width, int height, unsigned seed = 1);

// The same scene as a YUY2 frame (pairs Y0 U Y1 V, rows top-down).
std::vector<uint8_t> MakeSceneYuy2(int width, int height, unsigned seed = 1);

}  // namespace lumiflic::bench
