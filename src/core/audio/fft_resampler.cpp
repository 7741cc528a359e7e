#include "core/audio/fft_resampler.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <string>

#include "util/constants.h"

namespace kivolt {
namespace {

constexpr float kNominalChunk = 1024.0f;
// Four-term Blackman-Harris window coefficients.
constexpr double kBlackmanHarris[] = {0.35875, 0.48829, 0.14128, 0.01168};

// Relative cutoff that keeps the transition band of an N-point filter below
// Nyquist.
float cutoff_for_length(size_t n) {
  const float nf = static_cast<float>(n);
  return 1.0f / (1.0f + 13.745203f / nf + 121.73533f / (nf * nf) +
                 5964.163f / (nf * nf * nf));
}

float sinc(float x) {
  if (x == 0.0f) return 1.0f;
  const float px = kPi * x;
  return std::sin(px) / px;
}

std::vector<float> squared_blackman_harris(size_t n) {
  std::vector<float> w(n);
  for (size_t i = 0; i < n; ++i) {
    const double t = kTwoPiDouble * static_cast<double>(i) / static_cast<double>(n);
    const float v = static_cast<float>(
        kBlackmanHarris[0] - kBlackmanHarris[1] * std::cos(t) +
        kBlackmanHarris[2] * std::cos(2.0 * t) -
        kBlackmanHarris[3] * std::cos(3.0 * t));
    w[i] = v * v;
  }
  return w;
}

}  // namespace

Result<FftResampler> FftResampler::create(uint32_t in_rate,
                                          uint32_t out_rate) {
  if (in_rate == 0 || out_rate == 0) {
    return KivoltError::fft("resampler init: sample rates must be non-zero");
  }
  const uint64_t g = std::gcd(in_rate, out_rate);
  const uint64_t in_step = in_rate / g;
  const uint64_t out_step = out_rate / g;
  const auto multiplier = static_cast<uint64_t>(
      std::ceil(kNominalChunk / static_cast<float>(in_step)));
  if (multiplier * in_step > kMaxChunk || multiplier * out_step > kMaxChunk) {
    return KivoltError::invalid_parameter(
        multiplier * in_step > kMaxChunk ? "orig_sr" : "target_sr",
        "rates " + std::to_string(in_rate) + " Hz to " +
            std::to_string(out_rate) + " Hz need resampler chunks of more "
            "than " + std::to_string(kMaxChunk) + " samples");
  }
  FftResampler r(multiplier * in_step, multiplier * out_step);
  const size_t n_in = r.n_in_;
  const size_t n_out = r.n_out_;

  const float cutoff =
      n_out < n_in ? cutoff_for_length(n_out) * static_cast<float>(n_out) /
                         static_cast<float>(n_in)
                   : cutoff_for_length(n_in);
  const std::vector<float> window = squared_blackman_harris(n_in);
  FftVector<float> taps(2 * n_in, 0.0f);
  const auto centre = static_cast<float>(n_in / 2);
  float sum = 0.0f;
  for (size_t i = 0; i < n_in; ++i) {
    taps[i] = sinc((static_cast<float>(i) - centre) * cutoff) * window[i];
    sum += taps[i];
  }
  const float scale = static_cast<float>(2 * n_in);
  for (size_t i = 0; i < n_in; ++i) taps[i] = taps[i] / sum / scale;
  r.filter_spectrum_.resize(n_in + 1);
  KV_TRY(rfft(taps, r.filter_spectrum_));

  r.safe_peak_ = std::numeric_limits<float>::max() /
                 (8.0f * static_cast<float>(std::max(n_in, n_out)));
  r.overlap_.assign(n_out, 0.0f);
  r.time_in_.resize(2 * n_in);
  r.spectrum_in_.resize(n_in + 1);
  r.spectrum_out_.resize(n_out + 1);
  r.time_out_.resize(2 * n_out);
  return r;
}

Status FftResampler::process(std::span<const float> input,
                             std::vector<float>& output) {
  if (input.size() > n_in_) {
    return KivoltError::fft("resampler input buffer: expected at most " +
                            std::to_string(n_in_) + " samples, got " +
                            std::to_string(input.size()));
  }
  const int exponent = scale_exponent(input);
  if (exponent == 0) {
    std::copy(input.begin(), input.end(), time_in_.begin());
  } else {
    std::transform(input.begin(), input.end(), time_in_.begin(),
                   [&](float x) { return std::ldexp(x, -exponent); });
  }
  std::fill(time_in_.begin() + static_cast<ptrdiff_t>(input.size()),
            time_in_.end(), 0.0f);
  if (Status s = rfft(time_in_, spectrum_in_); !s.ok()) {
    return KivoltError::fft("resample: " + s.error().message());
  }
  const size_t shared_bins = std::min(n_in_, n_out_) + 1;
  for (size_t k = 0; k < shared_bins; ++k) {
    spectrum_out_[k] = spectrum_in_[k] * filter_spectrum_[k];
  }
  std::fill(spectrum_out_.begin() + static_cast<ptrdiff_t>(shared_bins),
            spectrum_out_.end(), std::complex<float>(0.0f, 0.0f));
  if (Status s = irfft(spectrum_out_, time_out_); !s.ok()) {
    return KivoltError::fft("resample: " + s.error().message());
  }
  if (exponent != 0) {
    for (float& v : time_out_) v = std::ldexp(v, exponent);
  }
  for (size_t j = 0; j < n_out_; ++j) {
    output.push_back(time_out_[j] + overlap_[j]);
    overlap_[j] = time_out_[n_out_ + j];
  }
  return ok_status();
}

int FftResampler::scale_exponent(std::span<const float> input) const {
  float peak = 0.0f;
  for (float x : input) peak = std::max(peak, std::fabs(x));
  if (peak <= safe_peak_) return 0;
  // The scaled peak lies in [0.5, 1).
  return std::ilogb(peak) + 1;
}

}  // namespace kivolt
