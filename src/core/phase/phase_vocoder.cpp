#include "core/phase/phase_vocoder.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "core/convert.h"
#include "util/constants.h"
#include "util/size_limit.h"

namespace kivolt {
namespace {

// ceil((n - 1) / rate) + 1 output frames, computed in float32.
Result<size_t> output_frames(size_t n, size_t bins, float rate) {
  const uint64_t steps = to_count(std::ceil(static_cast<float>(n - 1) / rate));
  if (steps == std::numeric_limits<uint64_t>::max()) {
    return KivoltError::invalid_parameter("rate",
                                          "gives too many output frames");
  }
  const size_t n_out = steps + 1;
  KV_TRY(checked_count("rate", {bins, n_out}, sizeof(std::complex<float>)));
  return n_out;
}

// Magnitudes and phases of every element of d, each computed once although
// every input frame is read by several output frames.
struct Polar {
  std::vector<float> magnitude;
  std::vector<float> phase;
};

Polar to_polar(MatrixView<std::complex<float>> d) {
  Polar p{std::vector<float>(d.size()), std::vector<float>(d.size())};
  for (size_t i = 0; i < d.size(); ++i) {
    const std::complex<float> c = d.data[i];
    p.magnitude[i] = std::hypot(c.real(), c.imag());
    p.phase[i] = std::atan2(c.imag(), c.real());
  }
  return p;
}

}  // namespace

Result<Matrix<std::complex<float>>> phase_vocoder(
    MatrixView<std::complex<float>> d, float rate,
    std::optional<size_t> hop_length) {
  if (!(rate > 0.0f) || std::isinf(rate)) {
    return KivoltError::invalid_parameter(
        "rate", "must be a positive finite number");
  }
  if (d.rows < 2) {
    return KivoltError::invalid_parameter(
        "d", "must have at least 2 frequency bins");
  }
  if (d.cols == 0) {
    return KivoltError::invalid_parameter("d", "must have at least one frame");
  }

  const size_t bins = d.rows;
  const size_t n = d.cols;
  const size_t n_fft = 2 * (bins - 1);
  const size_t hop = hop_length.value_or(n_fft / 4);
  KV_ASSIGN_OR_RETURN(const size_t n_out, output_frames(n, bins, rate));

  const Polar polar = to_polar(d);
  auto out = Matrix<std::complex<float>>::zeros(bins, n_out);
  for (size_t k = 0; k < bins; ++k) {
    // The phase a bin's centre frequency gains over one hop.
    const float advance = ((static_cast<float>(k) * kTwoPi) *
                           static_cast<float>(hop)) /
                          static_cast<float>(n_fft);
    const float* magnitude = polar.magnitude.data() + k * n;
    const float* phase = polar.phase.data() + k * n;
    float phi = phase[0];
    for (size_t t = 0; t < n_out; ++t) {
      const float step = static_cast<float>(t) * rate;
      const uint64_t i0 = to_count(std::floor(step));
      const float a = step - static_cast<float>(i0);
      if (i0 < n - 1) {
        const float m = magnitude[i0 + 1] * a + magnitude[i0] * (1.0f - a);
        out.at(k, t) = {m * std::cos(phi), m * std::sin(phi)};
        if (t + 1 < n_out) {
          const float dp = phase[i0 + 1] - phase[i0] - advance;
          // dp wrapped to [-pi, pi] (std::round: half away from zero),
          // then the expected advance added back.
          phi = (((std::round(dp / kTwoPi) * 2.0f) * -kPi + dp) +
                 advance) +
                phi;
        }
      } else if (i0 < n) {
        const float m = magnitude[i0];
        out.at(k, t) = {m * std::cos(phi), m * std::sin(phi)};
      }
    }
  }
  return out;
}

}  // namespace kivolt
