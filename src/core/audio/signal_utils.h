// Small operations on one signal: channel averaging, mu-law companding,
// autocorrelation and linear prediction, zero-crossing detection, and the
// tone, linear chirp and click test signals. All arithmetic is float32;
// NaN and infinities pass through it.
//
// Thread safety: pure functions; autocorrelate and lpc use the calling
// thread's FFT plans.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "error/kivolt_error.h"
#include "util/matrix.h"

namespace kivolt {

// Mean over the rows of y (channels, samples): one value per sample.
// InvalidParameter "y" for an input without rows.
Result<std::vector<float>> to_mono(MatrixView<float> y);

// mu-law compression sign(x) ln(1 + mu |x|) / ln(1 + mu), same length; no
// quantisation. sign(-0) = -1, sign(NaN) = NaN.
std::vector<float> mu_compress(std::span<const float> x, float mu);

// Inverse of mu_compress: sign(y) ((1 + mu)^|y| - 1) / mu, same length.
std::vector<float> mu_expand(std::span<const float> y, float mu);

// Autocorrelation at lags 0 ... min(max_size, len(y)) - 1, each divided by
// the FFT length L (smallest power of two >= 2 len(y)). Error: Fft.
Result<std::vector<float>> autocorrelate(std::span<const float> y,
                                         std::optional<size_t> max_size);

// order + 1 linear-prediction coefficients (a[0] = 1) by Levinson-Durbin.
// Error: InsufficientData (needed order + 1) when order >= len(y).
Result<std::vector<float>> lpc(std::span<const float> y, size_t order);

// 1 where the signal changes sign between samples i - 1 and i (values with
// |v| <= threshold count as 0), else 0; out[0] = 0. Same length as y.
std::vector<uint8_t> zero_crossings(std::span<const float> y, float threshold);

// The generators below refuse a `length` beyond memory as InvalidParameter
// "length".

// `length` samples of sin(2 pi frequency t) at sr Hz, starting at phase 0.
Result<std::vector<float>> tone(float frequency, uint32_t sr, size_t length);

// `length` samples of a linear sweep from fmin Hz at t = 0 to fmax Hz at the
// end, at sr Hz.
Result<std::vector<float>> chirp(float fmin, float fmax, uint32_t sr,
                                 size_t length);

// `length` samples holding one sine burst of click_freq Hz and click_duration
// seconds (phase 0, no envelope) at each of `times` (seconds, rounded to the
// nearest sample; negative times start at 0). Overlaps add; bursts are cut at
// `length`.
Result<std::vector<float>> clicks(std::span<const float> times, uint32_t sr,
                                  size_t length, float click_freq,
                                  float click_duration);

}  // namespace kivolt
