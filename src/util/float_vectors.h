// Vectors of 4, 8 and 16 floats (GCC and clang vector extensions), which a
// kernel's per-processor versions each lower to their widest registers.
#pragma once

namespace kivolt {

typedef float Floats4 __attribute__((vector_size(16)));
typedef float Floats8 __attribute__((vector_size(32)));
typedef float Floats16 __attribute__((vector_size(64)));

}  // namespace kivolt
