// Sums taken in a fixed number of independent lanes: term k goes to lane
// k mod kSumLanes and the lanes are added up in lane order at the end. A
// running sum is a chain of dependent additions, one per term; the lanes
// let the additions overlap and the loop vectorise, and because the lanes
// are fixed the result does not depend on the processor that runs it.
//
// Thread safety: pure function.
#pragma once

#include <array>
#include <cstddef>

namespace kivolt {

inline constexpr size_t kSumLanes = 8;

// The sum of term(k) for k = 0 ... n-1, in kSumLanes lanes.
template <class Term>
[[gnu::always_inline]] inline float lane_sum(size_t n, Term term) {
  std::array<float, kSumLanes> lanes{};
  size_t k = 0;
  for (; k + kSumLanes <= n; k += kSumLanes) {
    for (size_t lane = 0; lane < kSumLanes; ++lane) lanes[lane] += term(k + lane);
  }
  for (size_t lane = 0; k + lane < n; ++lane) lanes[lane] += term(k + lane);
  float total = 0.0f;
  for (const float v : lanes) total += v;
  return total;
}

}  // namespace kivolt
