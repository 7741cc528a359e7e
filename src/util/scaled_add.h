// sums[i] += w * x[i] over a run of values: the step of a filter-bank or
// weighted sum accumulated one input row at a time, so that every sum keeps
// its terms in row order while the run is vectorised.
//
// Without fused multiply-adds every vector width gives the same values.
//
// Thread safety: pure function.
#pragma once

#include <cstddef>

namespace kivolt {

// sums[i] += w * x[i] for i < n; the arrays do not overlap.
void add_scaled(float w, const float* x, size_t n, float* sums);

}  // namespace kivolt
