#include "util/scaled_add.h"

#include "util/vector_versions.h"

namespace kivolt {

KIVOLT_VECTOR_VERSIONS void add_scaled(float w, const float* __restrict x,
                                       size_t n, float* __restrict sums) {
  for (size_t i = 0; i < n; ++i) sums[i] += w * x[i];
}

}  // namespace kivolt
