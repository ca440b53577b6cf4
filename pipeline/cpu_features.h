#pragma once

namespace lumiflic {

// Whether the explicit AVX2 row kernels may run on this processor. They are built
// into every x86-64 binary (with a per-function target) and chosen at run time, so
// the program still runs on processors without AVX2.
inline bool CpuHasAvx2() {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
  return has;
#else
  return false;
#endif
}

}  // namespace lumiflic
