#include "core/phase/pcen.h"

#include <cmath>

namespace kivolt {

Result<Matrix<float>> pcen(MatrixView<float> s, float sr, uint64_t hop_length,
                           float gain, float bias, float power,
                           float time_constant, float eps) {
  if (hop_length == 0) {
    return KivoltError::invalid_parameter("hop_length", "must be > 0");
  }
  if (s.rows > 0 && s.cols == 0) {
    return InternalFault{"pcen: the spectrogram has rows but no frames"};
  }
  // Pole of the smoother.
  const float r =
      std::exp(-1.0f / ((sr * time_constant) / static_cast<float>(hop_length)));
  const float one_minus_r = 1.0f - r;
  const float floor = std::pow(bias, power);

  auto out = Matrix<float>::zeros(s.rows, s.cols);
  for (size_t k = 0; k < s.rows; ++k) {
    const float* in = s.data + k * s.cols;
    float* row = out.data.data() + k * s.cols;
    float m = in[0];
    for (size_t t = 0; t < s.cols; ++t) {
      if (t > 0) m = in[t] * one_minus_r + m * r;
      row[t] = std::pow(in[t] / std::pow(m + eps, gain) + bias, power) - floor;
    }
  }
  return out;
}

}  // namespace kivolt
