/*
 * Takes the metrogram row with the highest mean across its columns as the metre, and scores how
 * far that row leads the runner-up.
 */
#include "rhythm/time_signature.h"

#include <algorithm>
#include <vector>

#include "rhythm/metrogram.h"
#include "util/clamp.h"

namespace kivolt {
namespace {

constexpr size_t kDefaultBeatsPerBar = 4;

}  // namespace

TimeSignature detect_time_signature(MatrixView<float> metrogram) {
  if (metrogram.rows == 0 || metrogram.cols == 0) return {};
  std::vector<float> means(metrogram.rows);
  for (size_t r = 0; r < metrogram.rows; ++r) {
    float sum = 0.0f;
    for (float v : metrogram.row(r)) sum += v;
    means[r] = sum / static_cast<float>(metrogram.cols);
  }
  size_t best_row = 0;
  for (size_t r = 1; r < means.size(); ++r) {
    // The strict comparison keeps the first row among equal means.
    if (means[r] > means[best_row]) best_row = r;
  }
  const float best = means[best_row];
  // Starting at 0 means a row with a negative mean never becomes the runner-up. A single-row
  // metrogram therefore leads by its full mean and gets confidence 1 when that mean is positive.
  float second = 0.0f;
  for (size_t r = 0; r < means.size(); ++r) {
    if (r != best_row) second = std::max(second, means[r]);
  }
  TimeSignature signature;
  // Means of 0.8 and 0.6 give (0.8 - 0.6) / 0.8 = 0.25.
  signature.confidence = best > 0.0f ? clamp01((best - second) / best) : 0.0f;
  const size_t beats = best_row < kMetrogramRows
                           ? best_row + kMetrogramFirstMetre
                           : kDefaultBeatsPerBar;
  signature.label = std::to_string(beats) + "/4";
  return signature;
}

}  // namespace kivolt
