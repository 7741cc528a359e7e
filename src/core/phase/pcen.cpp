#include "core/phase/pcen.h"

#include <algorithm>
#include <cmath>

namespace kivolt {
namespace {

// Rows smoothed side by side: each row's recursion is a chain of dependent
// steps, and interleaving a few rows lets their steps overlap.
constexpr size_t kRowBlock = 8;

// Writes M (the smoothed energy, row by row along time) into `m`, which has
// s's shape: M[k][0] = s[k][0], M[k][t] = s[k][t] (1 - r) + M[k][t - 1] r.
void smooth_energy(MatrixView<float> s, float r, Matrix<float>& m) {
  const float one_minus_r = 1.0f - r;
  for (size_t first = 0; first < s.rows; first += kRowBlock) {
    const size_t count = std::min(kRowBlock, s.rows - first);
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
}

// pow(x, power), for a power chosen once per call: the square root (the
// default compression, and much cheaper than pow) gives the same value for
// every x > 0; zero, negative and NaN x go through pow itself.
class Compression {
 public:
  explicit Compression(float power) : power_(power), root_(power == 0.5f) {}

  float operator()(float x) const {
    return root_ && x > 0.0f ? std::sqrt(x) : std::pow(x, power_);
  }

 private:
  float power_;
  bool root_;
};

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
  const Compression compress(power);
  const float floor = std::pow(bias, power);

  auto out = Matrix<float>::zeros(s.rows, s.cols);
  smooth_energy(s, r, out);
  // Each element of `out` holds M until it is replaced by the result.
  for (size_t i = 0; i < out.data.size(); ++i) {
    const float m = out.data[i];
    out.data[i] = compress(s.data[i] / std::pow(m + eps, gain) + bias) - floor;
  }
  return out;
}

}  // namespace kivolt
