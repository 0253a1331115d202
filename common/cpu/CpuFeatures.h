#pragma once

#include <atomic>

// Whether the processor running the program has the vector instructions that
// the faster loops use. Each loop built for them has a plain
// counterpart, which runs on other processors and on other architectures.

// True unless a test has turned the vector loops off, to check the plain
// ones on a processor that has the instructions.
inline std::atomic<bool> cpuVectorLoopsAllowed{true};

#if defined(__x86_64__)
#define ZAN_X86_64 1

// AVX2 (32-byte integer vectors).
inline bool CpuHasAvx2() {
  static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
  return has && cpuVectorLoopsAllowed.load(std::memory_order_relaxed);
}
#endif
