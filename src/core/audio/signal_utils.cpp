#include "core/audio/signal_utils.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <limits>

#include "core/fft.h"
#include "util/constants.h"
#include "util/size_limit.h"
#include "util/vector_versions.h"

namespace kivolt {
namespace {

// Prediction error (and zero-lag energy) below which Levinson-Durbin stops.
constexpr float kLpcEnergyFloor = 1e-30f;

// 2^64, the first float beyond the largest sample count.
constexpr float kCountLimit = 18446744073709551616.0f;

// +1 for +0 and above, -1 for -0 and below, NaN for NaN.
float sign_of(float v) {
  if (std::isnan(v)) return v;
  return std::signbit(v) ? -1.0f : 1.0f;
}

// A whole-valued float as a sample count: negative and NaN give 0, values
// beyond the count range saturate.
size_t to_count(float v) {
  if (!(v > 0.0f)) return 0;
  if (v >= kCountLimit) return std::numeric_limits<size_t>::max();
  return static_cast<size_t>(v);
}

// out[i] for i in [1, n): the comparisons are evaluated without branches
// (a NaN fails every one of them), so the loop is vectorised.
KIVOLT_VECTOR_VERSIONS void mark_crossings(const float* y, size_t n,
                                           float threshold, uint8_t* out) {
  for (size_t i = 1; i < n; ++i) {
    const float p = std::fabs(y[i - 1]) <= threshold ? 0.0f : y[i - 1];
    const float q = std::fabs(y[i]) <= threshold ? 0.0f : y[i];
    out[i] = static_cast<uint8_t>(((p > 0.0f) & (q <= 0.0f)) |
                                  ((q > 0.0f) & (p <= 0.0f)));
  }
}

}  // namespace

Result<std::vector<float>> to_mono(MatrixView<float> y) {
  if (y.rows == 0) {
    return KivoltError::invalid_parameter("y", "has no channels");
  }
  std::vector<float> out(y.cols, 0.0f);
  for (size_t c = 0; c < y.rows; ++c) {
    std::span<const float> channel = y.row(c);
    for (size_t t = 0; t < y.cols; ++t) out[t] += channel[t];
  }
  float channels = static_cast<float>(y.rows);
  for (float& v : out) v /= channels;
  return out;
}

std::vector<float> mu_compress(std::span<const float> x, float mu) {
  float denominator = std::log(1.0f + mu);
  std::vector<float> out(x.size());
  for (size_t i = 0; i < x.size(); ++i) {
    out[i] =
        sign_of(x[i]) * std::log(1.0f + mu * std::fabs(x[i])) / denominator;
  }
  return out;
}

std::vector<float> mu_expand(std::span<const float> y, float mu) {
  std::vector<float> out(y.size());
  for (size_t i = 0; i < y.size(); ++i) {
    out[i] = sign_of(y[i]) * (std::pow(1.0f + mu, std::fabs(y[i])) - 1.0f) / mu;
  }
  return out;
}

Result<std::vector<float>> autocorrelate(std::span<const float> y,
                                         std::optional<size_t> max_size) {
  size_t n = y.size();
  size_t m = max_size ? std::min(*max_size, n) : n;
  if (m == 0) return std::vector<float>{};
  // Zero padding to at least 2n makes the circular correlation linear.
  size_t fft_length = std::bit_ceil(2 * n);
  FftVector<float> buffer(fft_length, 0.0f);
  std::copy(y.begin(), y.end(), buffer.begin());
  FftVector<std::complex<float>> bins(fft_length / 2 + 1);
  KV_TRY(rfft(buffer, bins));
  for (std::complex<float>& b : bins) {
    b = {b.real() * b.real() + b.imag() * b.imag(), 0.0f};
  }
  KV_TRY(irfft(bins, buffer));
  // The scale is applied twice: once to undo the unnormalised inverse and
  // once more, which callers' thresholds are tuned to.
  float scale = 1.0f / static_cast<float>(fft_length);
  std::vector<float> out(m);
  for (size_t k = 0; k < m; ++k) out[k] = buffer[k] * scale * scale;
  return out;
}

Result<std::vector<float>> lpc(std::span<const float> y, size_t order) {
  if (order >= y.size()) {
    size_t needed =
        order == std::numeric_limits<size_t>::max() ? order : order + 1;
    return KivoltError::insufficient_data(needed, y.size());
  }
  KV_ASSIGN_OR_RETURN(std::vector<float> r, autocorrelate(y, order + 1));
  std::vector<float> a(order + 1, 0.0f);
  a[0] = 1.0f;
  if (std::fabs(r[0]) < kLpcEnergyFloor) return a;

  std::vector<float> next(order + 1, 0.0f);
  float error = r[0];
  for (size_t w = 1; w <= order; ++w) {
    float sum = 0.0f;
    for (size_t j = 0; j < w; ++j) sum += a[j] * r[w - j];
    float k = -sum / error;
    for (size_t i = 0; i <= w; ++i) next[i] = a[i] + k * a[w - i];
    error *= 1.0f - k * k;
    // Entries of `next` beyond w are still zero from two steps before.
    if (std::fabs(error) < kLpcEnergyFloor) return next;
    std::swap(a, next);
  }
  return a;
}

std::vector<uint8_t> zero_crossings(std::span<const float> y, float threshold) {
  std::vector<uint8_t> out(y.size(), 0);
  mark_crossings(y.data(), y.size(), threshold, out.data());
  return out;
}

Result<std::vector<float>> tone(float frequency, uint32_t sr, size_t length) {
  KV_TRY(checked_count("length", {length}, sizeof(float)));
  float omega = frequency * kTwoPi;
  float rate = static_cast<float>(sr);
  std::vector<float> out(length);
  for (size_t i = 0; i < length; ++i) {
    out[i] = std::sin((static_cast<float>(i) * omega) / rate);
  }
  return out;
}

Result<std::vector<float>> chirp(float fmin, float fmax, uint32_t sr,
                                 size_t length) {
  KV_TRY(checked_count("length", {length}, sizeof(float)));
  float rate = static_cast<float>(sr);
  float duration = static_cast<float>(length) / rate;
  std::vector<float> out(length);
  for (size_t i = 0; i < length; ++i) {
    float t = static_cast<float>(i) / rate;
    float cycles = (fmax - fmin) * t * t / (2.0f * duration) + fmin * t;
    out[i] = std::sin(cycles * kTwoPi);
  }
  return out;
}

Result<std::vector<float>> clicks(std::span<const float> times, uint32_t sr,
                                  size_t length, float click_freq,
                                  float click_duration) {
  KV_TRY(checked_count("length", {length}, sizeof(float)));
  float rate = static_cast<float>(sr);
  float omega = click_freq * kTwoPi;
  // Every click is the same burst, so it is computed once.
  size_t burst_length =
      std::min(to_count(std::ceil(click_duration * rate)), length);
  std::vector<float> burst(burst_length);
  for (size_t j = 0; j < burst_length; ++j) {
    burst[j] = std::sin((static_cast<float>(j) * omega) / rate);
  }

  std::vector<float> out(length, 0.0f);
  for (float time : times) {
    size_t start = to_count(std::round(time * rate));
    if (start >= length) continue;
    size_t count = std::min(burst_length, length - start);
    for (size_t j = 0; j < count; ++j) out[start + j] += burst[j];
  }
  return out;
}

}  // namespace kivolt
