/*
 * Builds the chroma bank by placing every FFT bin on a continuous pitch axis of n_chroma steps per
 * octave. Each bin is spread over the classes with a Gaussian in circular class distance, its
 * column is normalised to sum 1, and it is then scaled by a Gaussian over octaves.
 */
#include "filters/chroma.h"

#include <cmath>
#include <vector>

#include "filters/mel.h"
#include "util/size_limit.h"

namespace kivolt {
namespace {

constexpr float kA4Hz = 440.0f;
constexpr float kA4ToC0Ratio = 0.0625f;  // A4 / 16
constexpr float kCentreOctave = 5.0f;
constexpr float kOctaveHalfWidthInverse = 0.5f;  // half-width of 2 octaves

}  // namespace

Result<Matrix<float>> chroma(size_t n_fft, size_t n_chroma, float sr,
                             float tuning) {
  const size_t bins = n_fft / 2 + 1;
  KV_TRY(checked_count("n_fft", {bins + 1}, sizeof(float)));
  KV_TRY(checked_count("n_chroma", {n_chroma, bins}, sizeof(float)));
  const float classes = static_cast<float>(n_chroma);
  // With tuning 0 the reference is 440 × 0.0625 = 27.5 Hz.
  const float ref =
      std::exp2(tuning / classes) * kA4Hz * kA4ToC0Ratio;
  // One entry past the last bin, so q[k + 1] exists for the width of the top bin.
  std::vector<float> q(bins + 1);
  for (size_t k = 0; k < q.size(); ++k) {
    const float f = fft_bin_frequency(k, sr, n_fft);
    q[k] = f > 0.0f ? classes * std::log2(f / ref) : 0.0f;
  }
  const float half = std::round(0.5f * classes);
  const float shift = static_cast<float>(3 * (n_chroma / 12));
  Matrix<float> bank = Matrix<float>::zeros(n_chroma, bins);
  for (size_t k = 1; k < bins; ++k) {
    const float width = std::max(q[k + 1] - q[k], 1.0f);
    float sum = 0.0f;
    for (size_t c = 0; c < n_chroma; ++c) {
      // Folds the class distance into [0, classes); 10 × classes only adds whole cycles. E.g. 12
      // classes and f = 55 Hz: q = 12, shift 3, half 6, so d = 0 at c = 9.
      const float x =
          ((q[k] - (static_cast<float>(c) + shift)) + half) + 10.0f * classes;
      float d = std::fmod(x, classes);
      if (d < 0.0f) d += classes;
      d -= half;
      const float z = 2.0f * d / width;
      bank.at(c, k) = std::exp(-0.5f * z * z);
      sum += bank.at(c, k);
    }
    const float f = fft_bin_frequency(k, sr, n_fft);
    float octave_weight = 1.0f;
    if (f > 0.0f) {
      // The weight is 1 at f = ref × 32, which is 880 Hz with tuning 0.
      const float g = (std::log2(f / ref) - kCentreOctave) * kOctaveHalfWidthInverse;
      octave_weight = std::exp(-0.5f * g * g);
    }
    for (size_t c = 0; c < n_chroma; ++c) {
      if (sum > 0.0f) bank.at(c, k) /= sum;
      bank.at(c, k) *= octave_weight;
    }
  }
  return bank;
}

}  // namespace kivolt
