// Small statistics over per-beat values that the metre and downbeat
// decisions share.
//
// Thread safety: pure functions.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace kivolt {

// (v - mean) / standard deviation of each value, NaN values left out of the
// statistics and kept as NaN; empty when fewer than two values are finite
// or they do not vary.
std::vector<float> standard_scores(std::span<const float> values);

// For each phase p < min(period, phases): the mean of the non-NaN values at
// p, p + period, ...; NaN for a phase without one.
std::vector<float> phase_means(std::span<const float> values, size_t period,
                               size_t phases);
inline std::vector<float> phase_means(std::span<const float> values,
                                      size_t period) {
  return phase_means(values, period, period);
}

// The index `period` after i, or `end` when that lies at or past `end`
// (periods up to SIZE_MAX do not wrap).
inline size_t next_in_phase(size_t i, size_t period, size_t end) {
  return end - i > period ? i + period : end;
}

}  // namespace kivolt
