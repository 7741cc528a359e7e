/*
 * Estimates one global tempo from an onset envelope, either given or computed from the signal.
 * mean_tempogram slides a Hann window of up to 384 frames over the envelope one frame at a time.
 * It autocorrelates each windowed slice, scales the slice by its own peak and averages the results
 * per lag. tempo then turns each lag into BPM and keeps the lag whose mean is highest after
 * weighting by a Gaussian in octaves around start_bpm.
 */
#include "beat/tempo.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/audio/signal_utils.h"
#include "dsp/windows.h"
#include "onset/envelope_source.h"

namespace kivolt {
namespace {

constexpr size_t kTempogramWindow = 384;
constexpr float kSlowestBpm = 30.0f;
constexpr float kFloor = 1e-10f;

// Mean over all hop-1 frames of the normalised windowed autocorrelation.
Result<std::vector<float>> mean_tempogram(std::span<const float> e) {
  const size_t win = std::min(e.size(), kTempogramWindow);
  KV_ASSIGN_OR_RETURN(const std::vector<float> window,
                      get_window(NamedWindow{"hann"}, win));
  // An envelope shorter than the window yields one frame covering all of it, while 1000 values
  // give 1000 - 384 + 1 = 617 frames.
  const size_t frames = e.size() - win + 1;
  std::vector<float> sum(win, 0.0f);
  std::vector<float> frame(win);
  for (size_t f = 0; f < frames; ++f) {
    for (size_t i = 0; i < win; ++i) frame[i] = e[f + i] * window[i];
    KV_ASSIGN_OR_RETURN(const std::vector<float> ac, autocorrelate(frame, win));
    float peak = 0.0f;
    for (float v : ac) peak = std::max(peak, v);
    // An all-zero slice divides by kFloor instead of zero and adds nothing to the sum.
    const float scale = peak > kFloor ? peak : kFloor;
    for (size_t j = 0; j < win; ++j) sum[j] += ac[j] / scale;
  }
  for (float& v : sum) v /= static_cast<float>(frames);
  return sum;
}

}  // namespace

Result<float> tempo(std::optional<std::span<const float>> y,
                    std::optional<std::span<const float>> onset_envelope,
                    uint32_t sr, size_t hop_length, float start_bpm,
                    float max_tempo) {
  KV_ASSIGN_OR_RETURN(
      const std::vector<float> e,
      envelope_or_onset_strength(y, onset_envelope, sr, hop_length,
                                 "provide y or onset_envelope"));
  if (e.size() <= 3) return start_bpm;
  KV_ASSIGN_OR_RETURN(const std::vector<float> mean, mean_tempogram(e));
  // With sr 22050 and hop 512 this is about 2584 frames per minute, so lag 20 stands for about 129
  // BPM.
  const float frames_per_minute =
      static_cast<float>(sr) / static_cast<float>(hop_length) * 60.0f;
  const float log_start = std::log2(start_bpm);
  float best_tempo = start_bpm;
  float best_score = -std::numeric_limits<float>::infinity();
  // Lag 0 would mean an infinite tempo, so the search starts at lag 1.
  for (size_t j = 1; j < mean.size(); ++j) {
    const float t = frames_per_minute / static_cast<float>(j);
    if (t < kSlowestBpm || t > max_tempo) continue;
    const float octaves = std::log2(t) - log_start;
    // The weight is 2 at start_bpm and about 1.61 one octave away. Ties keep the smaller lag, so
    // an all-zero mean gives the fastest tempo that passes the range test.
    const float score = (1.0f + std::exp(-0.5f * octaves * octaves)) * mean[j];
    if (score > best_score) {
      best_score = score;
      best_tempo = t;
    }
  }
  return best_tempo;
}

}  // namespace kivolt
