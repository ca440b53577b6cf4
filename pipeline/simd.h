#pragma once

// The forms of the row kernels: plain C++, AVX2 and AVX-512. The wide forms are
// built into every x86-64 binary with a per-function target and chosen once at run
// time, so the program still runs on processors without them. A new kernel writes
// only its body: PickForm chooses among its forms, AnyWidth runs a kernel of whole
// blocks over rows of any width.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define LUMIFLIC_X86_SIMD 1
// GCC 12 warns inside its own AVX-512 intrinsics (their undefined-vector idiom);
// the warning is silenced for those header lines only. Clang has no such warning.
#if defined(__clang__)
#include <immintrin.h>
#else
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#endif
#define LUMIFLIC_AVX2 __attribute__((target("avx2")))
#define LUMIFLIC_AVX512 __attribute__((target("avx2,avx512f,avx512bw,avx512vl,avx512vbmi")))
#else
#define LUMIFLIC_X86_SIMD 0
#endif

// A wide form by name where it is built, nullptr (for PickForm) where not.
#if LUMIFLIC_X86_SIMD
#define LUMIFLIC_FORM(fn) (fn)
#else
#define LUMIFLIC_FORM(fn) nullptr
#endif

namespace lumiflic {

// Ordered: each level runs the forms of the ones below it.
enum class SimdLevel { kPlain, kAvx2, kAvx512 };

// The widest level this processor runs; AVX-512 counts with F, BW, VL and VBMI.
// LUMIFLIC_SIMD=plain or avx2 in the environment caps it, to measure one form
// against another on the same machine.
inline SimdLevel CpuSimdLevel() {
  static const SimdLevel level = [] {
    SimdLevel l = SimdLevel::kPlain;
#if LUMIFLIC_X86_SIMD
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) l = SimdLevel::kAvx2;
    if (l == SimdLevel::kAvx2 && __builtin_cpu_supports("avx512f") &&
        __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
        __builtin_cpu_supports("avx512vbmi")) {
      l = SimdLevel::kAvx512;
    }
#endif
    if (const char* cap = std::getenv("LUMIFLIC_SIMD")) {
      const std::string_view c = cap;
      if (c == "plain") l = SimdLevel::kPlain;
      if (c == "avx2") l = std::min(l, SimdLevel::kAvx2);
    }
    return l;
  }();
  return level;
}

inline bool CpuHasAvx2() {
  return CpuSimdLevel() >= SimdLevel::kAvx2;
}
inline bool CpuHasAvx512() {
  return CpuSimdLevel() >= SimdLevel::kAvx512;
}

// The widest of a kernel's forms that this processor runs; a form not built
// (nullptr) is passed over.
template <typename Fn>
Fn PickForm(Fn plain, Fn avx2, Fn avx512 = nullptr) {
  if (avx512 != nullptr && CpuHasAvx512()) return avx512;
  if (avx2 != nullptr && CpuHasAvx2()) return avx2;
  return plain;
}

// Runs kernel(in..., out, n), which takes rows of whole blocks of kBlock pixels,
// over a row of `count` pixels: the whole blocks in place, then the rest once more
// through block-sized scratch rows (zero beyond the pixels), of which only the
// rest's pixels are copied out. kOut and kIn are the bytes a pixel of the output
// and of each input take. Inputs may be the output itself.
template <int32_t kBlock, size_t kOut, size_t... kIn, typename Kernel, typename... In>
inline void AnyWidth(Kernel kernel, uint8_t* out, int32_t count, const In*... in) {
  static_assert(sizeof...(kIn) == sizeof...(In), "one pixel size for each input");
  const int32_t whole = count / kBlock * kBlock;
  if (whole > 0) kernel(in..., out, whole);
  const auto rest = static_cast<size_t>(count - whole);
  if (rest == 0) return;
  constexpr size_t kInMax = std::max({kIn...});
  alignas(64) uint8_t scratchIn[sizeof...(kIn)][kBlock * kInMax] = {};
  alignas(64) uint8_t scratchOut[kBlock * kOut];
  [&]<size_t... i>(std::index_sequence<i...>) {
    (std::memcpy(scratchIn[i], in + static_cast<size_t>(whole) * kIn, rest * kIn), ...);
    kernel(static_cast<const In*>(scratchIn[i])..., scratchOut, kBlock);
  }
  (std::index_sequence_for<In...>{});
  std::memcpy(out + static_cast<size_t>(whole) * kOut, scratchOut, rest * kOut);
}

}  // namespace lumiflic
