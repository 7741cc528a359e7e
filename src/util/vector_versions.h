// Per-processor versions of the library's vector kernels, in one place.
//
// On x86-64 a kernel marked KIVOLT_VECTOR_VERSIONS is compiled once for each
// vector width and the widest one the processor runs is chosen when the
// library loads (function multi-versioning, which GCC and clang share).
// KIVOLT_VECTOR_VERSIONS_256 is for kernels whose vectors hold eight floats,
// which AVX-512 would not widen. On other processors, or when the library is
// built with KIVOLT_PORTABLE, only the plain version exists and the compiler
// vectorises it for the build's own target.
//
// The library is compiled without contracting multiplications and additions
// into fused multiply-adds, so every version computes the same values.
#pragma once

#if (defined(__x86_64__) || defined(__i386__)) && !defined(KIVOLT_PORTABLE)
#define KIVOLT_X86_VERSIONS 1
#define KIVOLT_VECTOR_VERSIONS \
  __attribute__((target_clones("avx512f", "avx2", "avx", "default")))
#define KIVOLT_VECTOR_VERSIONS_256 \
  __attribute__((target_clones("avx2", "avx", "default")))
// A function compiled for one x86 extension, called only after
// kivolt_cpu_has() said the processor has it.
#define KIVOLT_TARGET(extension) __attribute__((target(extension)))
#define kivolt_cpu_has(extension) __builtin_cpu_supports(extension)
#else
#define KIVOLT_X86_VERSIONS 0
#define KIVOLT_VECTOR_VERSIONS
#define KIVOLT_VECTOR_VERSIONS_256
#endif
