#include "analyze/contrast_quantiles.h"

#include <algorithm>
#include <limits>

#include "analyze/engine_constants.h"
#include "util/vector_versions.h"

namespace kivolt {
namespace {

constexpr float kQuantile = 0.02f;
// The largest j of a band, which spans at most every bin.
constexpr size_t kMaxRank =
    static_cast<size_t>(kQuantile * static_cast<float>(kAnalysisBins));
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// Eight lanes of one vector; value k of a band goes to lane k mod 8.
constexpr size_t kLanes = 8;
using Lanes = float __attribute__((vector_size(kLanes * sizeof(float))));

// Rows 0 ... rank + 1 of `leaders`: per lane, the rank + 1 smallest of
// sign · max(m[k], floor) over the lane's values, ascending, padded with
// +infinity, and a last row of +infinity. Each vector of eight values is
// compare-exchanged down the rows, with no branch: sorting one value at a
// time into a single list mispredicts a branch for a quarter of a
// spectrum's values, which keep setting new extremes.
KIVOLT_VECTOR_VERSIONS_256 void
lane_leaders(const float* m, size_t n, size_t rank, float sign, float floor,
             Lanes* leaders) {
  for (size_t r = 0; r <= rank + 1; ++r) leaders[r] = Lanes{} + kInfinity;
  // By reference: a vector argument's passing would differ between clones.
  const auto insert = [&](const Lanes& value) {
    Lanes v = value;
    for (size_t r = 0; r <= rank; ++r) {
      const Lanes low = v < leaders[r] ? v : leaders[r];
      v = v < leaders[r] ? leaders[r] : v;
      leaders[r] = low;
    }
  };
  size_t k = 0;
  for (; k + kLanes <= n; k += kLanes) {
    Lanes v;
    std::copy_n(m + k, kLanes, reinterpret_cast<float*>(&v));
    insert(sign * (v < floor ? Lanes{} + floor : v));
  }
  if (k < n) {
    Lanes v = Lanes{} + kInfinity;
    for (size_t l = 0; k + l < n; ++l) v[l] = sign * std::max(m[k + l], floor);
    insert(v);
  }
}

// The (rank + 1)-th smallest of sign · max(m[k], floor), times sign.
float ranked(const float* m, size_t n, size_t rank, float sign, float floor) {
  Lanes leaders[kMaxRank + 2];
  lane_leaders(m, n, rank, sign, floor, leaders);
  // The lanes are sorted: merging them by their heads rank + 1 times
  // reaches the value. An exhausted lane's head is the last row's infinity.
  size_t next[kLanes] = {};
  float value = 0.0f;
  for (size_t step = 0; step <= rank; ++step) {
    size_t lane = 0;
    value = leaders[next[0]][0];
    for (size_t l = 1; l < kLanes; ++l) {
      const float head = leaders[next[l]][l];
      lane = head < value ? l : lane;
      value = head < value ? head : value;
    }
    ++next[lane];
  }
  return sign * value;
}

}  // namespace

std::pair<float, float> contrast_quantiles(const float* magnitudes, size_t n,
                                           float floor) {
  const size_t j = std::min(
      n - 1, static_cast<size_t>(kQuantile * static_cast<float>(n)));
  return {ranked(magnitudes, n, j, 1.0f, floor),
          ranked(magnitudes, n, j, -1.0f, floor)};
}

}  // namespace kivolt
