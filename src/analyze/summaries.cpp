/*
 * Computes whole-track summary numbers from a signal, frame curves and beat results, each in its
 * own pure function with no shared state. Means guard against empty input, and the onset envelope
 * puts padding zeros before the per-frame spectral flux. The zero-crossing rate rejects non-finite
 * samples in the same pass that counts crossings. Dynamic range compares percentiles of the
 * non-silent frame RMS, tempo confidence combines three evidence terms scaled by pulse clarity,
 * and silence offsets search each end for a run of loud frames.
 */
#include "analyze/summaries.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "analyze/engine_constants.h"
#include "onset/onset_strength.h"
#include "util/clamp.h"
#include "util/finite.h"

namespace kivolt {
namespace {

constexpr float kSilentRms = 1e-10f;
constexpr size_t kMinDynamicRangeFrames = 11;
constexpr float kSilenceThreshold = 0.001f;
constexpr size_t kSilenceRun = 3;
// Neighbour pairs whose sign changes are counted in 32 bits at a time.
constexpr size_t kCrossingBlock = size_t{1} << 16;
// Pulse clarity from which a tempo counts as fully heard: music with a beat
// reaches 0.7 and more, noise and held chords stay below 0.02.
constexpr float kClearPulse = 0.3f;

}  // namespace

float mean_of(std::span<const float> v) {
  float sum = 0.0f;
  for (float x : v) sum += x;
  // Dividing by at least one makes an empty span give 0 / 1 = 0.
  return sum / static_cast<float>(std::max<size_t>(v.size(), 1));
}

std::vector<float> row_means(const Matrix<float>& m) {
  std::vector<float> means(m.rows);
  for (size_t r = 0; r < m.rows; ++r) means[r] = mean_of(m.view().row(r));
  return means;
}

std::vector<float> onset_envelope(const Matrix<float>& mel_db) {
  // kEnvelopePad zeros lead, then one flux value for each frame from the second on.
  std::vector<float> envelope(kEnvelopePad, 0.0f);
  for (size_t t = 1; t < mel_db.cols; ++t) {
    envelope.push_back(spectral_flux(mel_db, t));
  }
  return envelope;
}

// One branch-free pass, which the compiler vectorises, both counts the sign
// changes and tests the exponent bits (all ones exactly for NaN and
// infinities); only a signal that fails is searched for its first bad sample.
Result<float> validated_zero_crossing_rate(std::span<const float> y) {
  constexpr uint32_t kExponentBits = 0x7f800000u;
  const auto non_finite = [](float v) {
    return (std::bit_cast<uint32_t>(v) & kExponentBits) == kExponentBits;
  };
  if (y.empty()) return 0.0f;
  uint32_t any_non_finite = non_finite(y[0]);
  size_t crossings = 0;
  // A block holds at most 65536 neighbour pairs, so its uint32_t count cannot overflow; the blocks
  // are summed into a size_t.
  for (size_t begin = 1; begin < y.size(); begin += kCrossingBlock) {
    const size_t end = std::min(y.size(), begin + kCrossingBlock);
    uint32_t block_crossings = 0;
    for (size_t i = begin; i < end; ++i) {
      any_non_finite |= non_finite(y[i]);
      block_crossings += (y[i - 1] > 0.0f) != (y[i] > 0.0f);
    }
    crossings += block_crossings;
  }
  if (any_non_finite != 0) return non_finite_sample_error(first_non_finite(y));
  if (y.size() <= 1) return 0.0f;
  // The count is divided by the sample count, not the pair count: [1, -1, 1, -1] gives 3 / 4 =
  // 0.75.
  return static_cast<float>(crossings) / static_cast<float>(y.size());
}

float dynamic_range_db(std::span<const float> rms) {
  std::vector<float> loud;
  for (float v : rms) {
    if (v > kSilentRms) loud.push_back(v);
  }
  if (loud.size() < kMinDynamicRangeFrames) return 0.0f;
  std::sort(loud.begin(), loud.end());
  // With 20 loud frames, hi is loud[19] and lo is loud[1]; hi / lo = 10 gives 20 dB.
  const float hi = loud[95 * loud.size() / 100];
  const float lo = loud[loud.size() / 20];
  return lo > 0.0f ? 20.0f * std::log10(hi / lo) : 0.0f;
}

float bpm_confidence(float best_candidate_score, float bpm, size_t n_beats,
                     float duration_sec, float onset_density,
                     float pulse_clarity) {
  const float s = best_candidate_score;
  float agreement = 0.0f;
  if (duration_sec > 0.0f && bpm > 0.0f) {
    const float beat_rate = static_cast<float>(n_beats) * 60.0f / duration_sec;
    if (beat_rate > 0.0f) {
      const float r = std::fabs(std::log2(bpm / beat_rate));
      // r is the octave distance of bpm from the beat rate, and the min gives the full 0.35 at
      // both r = 0 and r = 1. For example, 120 BPM with 240 or 120 beats in 120 s scores fully,
      // and the agreement decays over about 0.1 octave.
      agreement = 0.35f * std::exp(-std::min(r, std::fabs(r - 1.0f)) / 0.1f);
    }
  }
  // The terms peak at 0.5, 0.35 and 0.15 (onset density 4 or more), so their sum is at most 1. A
  // pulse clarity of 0.15 halves the result, and 0.3 or more leaves it unchanged.
  return clamp01(s / (s + 1.2f) * 0.5f + agreement +
                 std::min(onset_density * 0.25f, 1.0f) * 0.15f) *
         clamp01(pulse_clarity / kClearPulse);
}

std::pair<float, float> silence_offsets(std::span<const float> rms,
                                        uint32_t sr) {
  const size_t n = rms.size();
  if (n == 0) return {0.0f, 0.0f};
  const size_t run = std::min(n, kSilenceRun);
  const auto loud_run = [&](size_t start) {
    for (size_t k = start; k < start + run; ++k) {
      // Written as !(>=) so that a NaN frame counts as silent.
      if (!(rms[k] >= kSilenceThreshold)) return false;
    }
    return true;
  };
  // With no loud run anywhere, both offsets become the whole duration.
  size_t leading = n;
  for (size_t i = 0; i + run <= n; ++i) {
    if (loud_run(i)) {
      leading = i;
      break;
    }
  }
  size_t trailing = n;
  for (size_t end = n; end >= run; --end) {
    if (loud_run(end - run)) {
      trailing = n - end;
      break;
    }
  }
  const float frame_seconds =
      static_cast<float>(kAnalysisHop) / static_cast<float>(sr);
  const float total = static_cast<float>(n) * frame_seconds;
  return {std::min(total, static_cast<float>(leading) * frame_seconds),
          std::min(total, static_cast<float>(trailing) * frame_seconds)};
}

}  // namespace kivolt
