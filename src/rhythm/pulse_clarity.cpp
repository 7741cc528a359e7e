/*
 * Removes the envelope's mean, then takes its autocorrelation divided by its energy at each lag
 * within a frame of one beat period, keeping the largest.
 */
#include "rhythm/pulse_clarity.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "util/clamp.h"

namespace kivolt {

float pulse_clarity(std::span<const float> onset_envelope, float bpm,
                    uint32_t sr, size_t hop_length) {
  const size_t n = onset_envelope.size();
  if (!(bpm > 0.0f) || sr == 0 || hop_length == 0 || n < 2) return 0.0f;
  double mean = 0.0;
  for (float v : onset_envelope) mean += v;
  mean /= static_cast<double>(n);
  std::vector<double> centred(n);
  double energy = 0.0;
  for (size_t i = 0; i < n; ++i) {
    centred[i] = onset_envelope[i] - mean;
    energy += centred[i] * centred[i];
  }
  if (!(energy > 0.0) || !std::isfinite(energy)) return 0.0f;
  // The beat period in frames. Example: sr 22050, hop 512 and 120 BPM give about 21.53 frames, so
  // lags 20 ... 23 are tried.
  const double lag = 60.0 * sr / (static_cast<double>(hop_length) * bpm);
  // A beat period at or beyond the envelope's length leaves no lag to correlate.
  if (!(lag < static_cast<double>(n))) return 0.0f;
  const size_t first = static_cast<size_t>(std::max(1.0, std::floor(lag) - 1.0));
  const size_t last = std::min(n - 1, static_cast<size_t>(std::ceil(lag)) + 1);
  // Starting at 0 makes negative correlations end as 0.
  double best = 0.0;
  for (size_t l = first; l <= last; ++l) {
    double sum = 0.0;
    for (size_t i = 0; i + l < n; ++i) sum += centred[i] * centred[i + l];
    best = std::max(best, sum / energy);
  }
  return clamp01(static_cast<float>(best));
}

}  // namespace kivolt
