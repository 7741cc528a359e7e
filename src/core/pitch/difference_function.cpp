#include "core/pitch/difference_function.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "util/float_vectors.h"
#include "util/vector_versions.h"

namespace kivolt {
namespace {

// out[τ] += Σ_{i < kGroup} (x[i] − x[i + τ])², the terms added in increasing
// i, for every τ in [1, common]. The lags go kLanes at a time, and the last
// run, which ends at `common`, overlaps the one before it where common is no
// multiple of kLanes: it is summed before any run is stored, so that the
// lags both hold get the same sums from the same values twice, instead of a
// remainder taken one lag at a time.
template <size_t kGroup>
[[gnu::always_inline]] inline void add_group_terms(const float* x,
                                                   size_t common,
                                                   float* __restrict out) {
  constexpr size_t kLanes = sizeof(Floats16) / sizeof(float);
  // The group's samples in every lane, made once for all the lags.
  Floats16 samples[kGroup];
  for (size_t i = 0; i < kGroup; ++i) samples[i] = Floats16{} + x[i];
  auto sums = [&](size_t tau) __attribute__((always_inline)) {
    Floats16 acc;
    std::memcpy(&acc, out + tau, sizeof(acc));
    for (size_t i = 0; i < kGroup; ++i) {
      Floats16 next;
      std::memcpy(&next, x + i + tau, sizeof(next));
      const Floats16 diff = samples[i] - next;
      acc += diff * diff;
    }
    return acc;
  };
  if (common < kLanes) {
    for (size_t tau = 1; tau <= common; ++tau) {
      float acc = out[tau];
      for (size_t i = 0; i < kGroup; ++i) {
        const float diff = x[i] - x[i + tau];
        acc += diff * diff;
      }
      out[tau] = acc;
    }
    return;
  }
  const size_t last = common + 1 - kLanes;
  const Floats16 last_sums = sums(last);
  for (size_t tau = 1; tau < last; tau += kLanes) {
    const Floats16 acc = sums(tau);
    std::memcpy(out + tau, &acc, sizeof(acc));
  }
  std::memcpy(out + last, &last_sums, sizeof(last_sums));
}

// d(τ) for τ = 1..max_period into d[τ] (d[0] unused, d.size() == max_period
// + 1). A pair of samples contributes only when one of them lies in
// frame.samples, since (0 − 0)² adds an exact zero; so j runs over the
// samples and the max_period lags before them. The lag loop is innermost:
// each d[τ] still sums its terms in increasing j, while the lags of one j are
// independent and vectorise. Built also for wider vectors (chosen at load
// time where the processor has them): without FMA contraction every lane
// rounds as the baseline build does, so all give the same values.
KIVOLT_VECTOR_VERSIONS void difference(const ZeroPaddedFrame& frame, std::vector<float>& d) {
  const size_t max_period = d.size() - 1;
  const size_t length = frame.length;
  const size_t first = frame.offset;
  const size_t end = frame.offset + frame.samples.size();
  if (first == end || length < 2) return;
  const float* in = frame.samples.data();
  // Frame sample p: in[p − first] inside [first, end), else 0.
  auto sample = [&](size_t p) {
    return p >= first && p < end ? in[p - first] : 0.0f;
  };
  float* __restrict out = d.data();
  const size_t j_begin = first > max_period ? first - max_period : 0;
  // The terms of sample j for every lag it reaches.
  auto add_sample = [&](size_t j) {
    const float xj = sample(j);
    const size_t lags = std::min(max_period, length - 1 - j);
    // x[j + τ] read from the samples where both ends of the lag range lie
    // inside them; otherwise sample by sample.
    if (j + 1 >= first && j + lags < end) {
      const float* __restrict next = in + (j + 1 - first);  // x[j + 1]
      for (size_t tau = 1; tau <= lags; ++tau) {
        const float diff = xj - next[tau - 1];
        out[tau] += diff * diff;
      }
    } else {
      for (size_t tau = 1; tau <= lags; ++tau) {
        const float diff = xj - sample(j + tau);
        out[tau] += diff * diff;
      }
    }
  };
  size_t j = j_begin;
  for (; j < first && j + 1 < length; ++j) add_sample(j);
  // kGroup samples at a time where the lag ranges of all of them lie inside
  // the samples: each d[τ] is loaded and stored once for their terms, still
  // added in increasing j; the lags only the first ones reach follow.
  auto add_groups = [&]<size_t kGroup>() {
    for (; j + kGroup - 1 < end && j + kGroup < length &&
           std::min(j + kGroup - 1 + max_period, length - 1) < end;
         j += kGroup) {
      const float* __restrict x = in + (j - first);
      const size_t common = std::min(max_period, length - kGroup - j);
      add_group_terms<kGroup>(x, common, out);
      for (size_t i = 0; i + 1 < kGroup; ++i) {
        const size_t lags = std::min(max_period, length - 1 - j - i);
        for (size_t tau = common + 1; tau <= lags; ++tau) {
          const float diff = x[i] - x[i + tau];
          out[tau] += diff * diff;
        }
      }
    }
  };
  add_groups.template operator()<8>();
  add_groups.template operator()<4>();
  for (; j < end && j + 1 < length; ++j) add_sample(j);
}

}  // namespace

std::vector<float> cumulative_mean_normalized_difference(
    const ZeroPaddedFrame& frame, size_t max_period) {
  std::vector<float> d(max_period + 1, 0.0f);
  difference(frame, d);
  std::vector<float> cmnd(max_period + 1, 1.0f);
  float running = 0.0f;
  for (size_t tau = 1; tau <= max_period; ++tau) {
    running += d[tau];
    if (running > 0.0f) {
      cmnd[tau] = d[tau] * static_cast<float>(tau) / running;
    }
  }
  return cmnd;
}

std::vector<float> cumulative_mean_normalized_difference(
    std::span<const float> frame, size_t max_period) {
  return cumulative_mean_normalized_difference(
      ZeroPaddedFrame{frame.size(), 0, frame}, max_period);
}

float parabolic_interpolation(std::span<const float> values, size_t index) {
  const float at = static_cast<float>(index);
  if (index == 0 || index + 1 >= values.size()) return at;
  const float a = values[index - 1];
  const float b = values[index];
  const float c = values[index + 1];
  const float denominator = 2.0f * (a - 2.0f * b + c);
  if (std::fabs(denominator) < 1e-15f) return at;
  return at + (a - c) / denominator;
}

}  // namespace kivolt
