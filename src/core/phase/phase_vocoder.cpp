#include "core/phase/phase_vocoder.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "core/convert.h"
#include "util/constants.h"
#include "util/fast_polar.h"
#include "util/fast_sincos.h"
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

// std::round(x) without a call into libm, which the processors without
// SSE4.1 need for it: below 2^23 x is truncated through an integer (the
// sign kept for a zero) and moved up by one when it lay half or more away;
// from 2^23 on every float is an integer, and infinities and NaN stay.
float round_half_away(float x) {
  constexpr float kAllIntegers = 0x1p23f;
  if (!(std::fabs(x) < kAllIntegers)) return x;
  const float truncated =
      std::copysign(static_cast<float>(static_cast<int32_t>(x)), x);
  return std::fabs(x - truncated) >= 0.5f
             ? truncated + std::copysign(1.0f, x)
             : truncated;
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

  auto out = Matrix<std::complex<float>>::zeros(bins, n_out);
  // One bin's row at a time: its magnitudes and phases (each computed once
  // although every input frame is read by several output frames), and the
  // magnitudes and phases of its output frames, whose sines and cosines are
  // taken together.
  std::vector<float> magnitude(n);
  std::vector<float> phase(n);
  std::vector<float> m_out(n_out);
  std::vector<float> phi_out(n_out);
  std::vector<float> sin_out(n_out);
  std::vector<float> cos_out(n_out);
  // Every bin reads the same input frames i0 and i0 + 1 at the same
  // weights; output frames past the input's last stay zero, the others come
  // first.
  std::vector<uint64_t> frame(n_out);
  std::vector<float> weight(n_out);
  size_t filled = 0;
  for (; filled < n_out; ++filled) {
    const float step = static_cast<float>(filled) * rate;
    const uint64_t i0 = to_count(std::floor(step));
    if (i0 >= n) break;
    frame[filled] = i0;
    weight[filled] = step - static_cast<float>(i0);
  }
  for (size_t k = 0; k < bins; ++k) {
    fast_polar({&d.at(k, 0), n}, magnitude, phase);
    // The phase a bin's centre frequency gains over one hop.
    const float advance = ((static_cast<float>(k) * kTwoPi) *
                           static_cast<float>(hop)) /
                          static_cast<float>(n_fft);
    float phi = phase[0];
    for (size_t t = 0; t < filled; ++t) {
      const uint64_t i0 = frame[t];
      const float a = weight[t];
      phi_out[t] = phi;
      if (i0 == n - 1) {
        m_out[t] = magnitude[i0];
        continue;
      }
      m_out[t] = magnitude[i0 + 1] * a + magnitude[i0] * (1.0f - a);
      const float dp = phase[i0 + 1] - phase[i0] - advance;
      // dp wrapped to [-pi, pi] (std::round: half away from zero), then the
      // expected advance added back.
      phi = (((round_half_away(dp / kTwoPi) * 2.0f) * -kPi + dp) + advance) +
            phi;
    }
    fast_sincos(std::span(phi_out).first(filled),
                std::span(sin_out).first(filled),
                std::span(cos_out).first(filled));
    std::complex<float>* row = &out.at(k, 0);
    for (size_t t = 0; t < filled; ++t) {
      row[t] = {m_out[t] * cos_out[t], m_out[t] * sin_out[t]};
    }
  }
  return out;
}

}  // namespace kivolt
