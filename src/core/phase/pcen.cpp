#include "core/phase/pcen.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "util/fast_pow.h"
#include "util/vector_versions.h"

namespace kivolt {
namespace {

// Rows smoothed side by side: each row's recursion is a chain of dependent
// steps, and interleaving a few rows lets their steps overlap. A block of
// rows is normalised right after it is smoothed, while its energy and its
// input are still in cache.
constexpr size_t kRowBlock = 8;

// Values normalised at a time, so each step runs as one vector loop over a
// block that stays in the first-level cache.
constexpr size_t kValueBlock = 256;

struct PcenParams {
  float gain;
  float bias;
  float power;
  float eps;
  float floor;  // pow(bias, power)
};

// Writes M (the smoothed energy along time) of rows first ... first + count - 1
// into the same rows of `m`, which has s's shape: M[k][0] = s[k][0],
// M[k][t] = s[k][t] (1 - r) + M[k][t - 1] r.
void smooth_rows(MatrixView<float> s, float r, size_t first, size_t count,
                 Matrix<float>& m) {
  const float one_minus_r = 1.0f - r;
  float state[kRowBlock];
  for (size_t b = 0; b < count; ++b) {
    state[b] = s.at(first + b, 0);
    m.at(first + b, 0) = state[b];
  }
  for (size_t t = 1; t < s.cols; ++t) {
    for (size_t b = 0; b < count; ++b) {
      state[b] = s.at(first + b, t) * one_minus_r + state[b] * r;
      m.at(first + b, t) = state[b];
    }
  }
}

// values[i] = pow(x[i] / pow(values[i] + eps, gain) + bias, power) - floor,
// where `values` holds M on entry. Its loops have no products to fuse, so
// every clone rounds alike.
KIVOLT_VECTOR_VERSIONS void normalise(
    std::span<const float> x, std::span<float> values, const PcenParams& p) {
  float block[kValueBlock];
  for (size_t first = 0; first < values.size(); first += kValueBlock) {
    const size_t n = std::min(kValueBlock, values.size() - first);
    const std::span<float> v = values.subspan(first, n);
    const float* s = x.data() + first;
    const std::span<float> denominator(block, n);
    for (size_t i = 0; i < n; ++i) denominator[i] = v[i] + p.eps;
    fast_pow(denominator, p.gain, denominator);
    for (size_t i = 0; i < n; ++i) v[i] = s[i] / denominator[i] + p.bias;
    fast_pow(v, p.power, v);
    for (size_t i = 0; i < n; ++i) v[i] -= p.floor;
  }
}

}  // namespace

Result<Matrix<float>> pcen(MatrixView<float> s, float sr, uint64_t hop_length,
                           float gain, float bias, float power,
                           float time_constant, float eps) {
  if (hop_length == 0) {
    return KivoltError::invalid_parameter("hop_length", "must be > 0");
  }
  if (s.rows > 0 && s.cols == 0) {
    return KivoltError::invalid_parameter("s", "must have at least one frame");
  }
  // Pole of the smoother.
  const float r =
      std::exp(-1.0f / ((sr * time_constant) / static_cast<float>(hop_length)));
  const PcenParams params{gain, bias, power, eps, std::pow(bias, power)};

  auto out = Matrix<float>::zeros(s.rows, s.cols);
  for (size_t first = 0; first < s.rows; first += kRowBlock) {
    const size_t count = std::min(kRowBlock, s.rows - first);
    smooth_rows(s, r, first, count, out);
    // The rows of the block are contiguous in both matrices.
    const size_t offset = first * s.cols;
    normalise({s.data + offset, count * s.cols},
              std::span(out.data).subspan(offset, count * s.cols), params);
  }
  return out;
}

}  // namespace kivolt
