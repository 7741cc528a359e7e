/*
 * Estimates a tempo and beat positions from an onset envelope, which is either given or computed
 * from y. Lags of the envelope's autocorrelation between 30 and 300 BPM are scored with a weight
 * toward start_bpm. choose_lag picks one and may swap a slow winner for a faster octave relative,
 * and raw_tempo refines it between lags. The tempo is folded into the optional range and clamped,
 * and its period drives a dynamic-programming beat search over the standardised, Gaussian-smoothed
 * envelope, which trim_beats may shorten at both ends.
 */
#include "beat/beat_track.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/audio/signal_utils.h"
#include "core/convert.h"
#include "onset/onset_strength.h"
#include "util/size_limit.h"

namespace kivolt {
namespace {

constexpr float kFlatEnvelope = 1e-10f;
constexpr float kMaxLagSeconds = 4.0f;
// One frame per sample at 192 kHz, the fastest frame rate any analysis uses.
constexpr float kMaxFramesPerSecond = 192000.0f;
// Candidate lags span 30 to 300 BPM; both reported tempos are then clamped to 30–320 BPM.
constexpr float kSlowestBpm = 30.0f;
constexpr float kFastestBpm = 320.0f;
constexpr float kFastestCandidateBpm = 300.0f;
constexpr size_t kCandidatesKept = 5;
constexpr float kTrimFraction = 0.01f;
// The beat window is a Gaussian of standard deviation period / 32.
constexpr float kWindowSharpness = 32.0f;

struct Candidate {
  size_t lag;
  float bpm;
  float score;
};

bool finite(const Candidate& c) {
  return std::isfinite(c.bpm) && std::isfinite(c.score);
}

// Rules for replacing a slow best tempo by a faster octave-related one.
struct OctaveRule {
  float below_bpm;
  float min_best_score;  // of the best candidate
  float min_ratio, max_ratio;
  float min_bpm, max_bpm;
  float score_fraction;
};
constexpr OctaveRule kOctaveRules[] = {
    {75.0f, -std::numeric_limits<float>::infinity(), 1.8f, 2.2f, 115.0f,
     150.0f, 0.5f},
    {90.0f, -std::numeric_limits<float>::infinity(), 1.42f, 1.62f, 120.0f,
     145.0f, 0.75f},
    {95.0f, 4.0f, 1.42f, 1.62f, 120.0f, 145.0f, 0.85f},
};

// For example, 70 BPM takes the first rule and 80 BPM the second. 92 BPM with a score of 3 lands
// in the third band but fails its minimum of 4, and 95 BPM or more gets no rule.
const OctaveRule* octave_rule(const Candidate& best) {
  float lower = -std::numeric_limits<float>::infinity();
  for (const OctaveRule& rule : kOctaveRules) {
    if (best.bpm >= lower && best.bpm < rule.below_bpm) {
      return best.score >= rule.min_best_score ? &rule : nullptr;
    }
    lower = rule.below_bpm;
  }
  return nullptr;
}

// Candidates arrive in rising lag order, so the >= gives ties to the slower one. Example: a best
// of 64 BPM at score 10 falls under the first rule, and a 128 BPM candidate (ratio 2) at score 6,
// which is at least half of 10, replaces it.
size_t choose_lag(const std::vector<Candidate>& candidates) {
  const Candidate* best = nullptr;
  for (const Candidate& c : candidates) {
    if (finite(c) && (best == nullptr || c.score >= best->score)) best = &c;
  }
  // With no finite candidate the first, shortest lag is used; the caller scores lags only when
  // lag_hi > lag_lo, so the list is never empty.
  if (best == nullptr) return candidates.front().lag;
  if (const OctaveRule* rule = octave_rule(*best)) {
    const Candidate* faster = nullptr;
    for (const Candidate& c : candidates) {
      const float ratio = c.bpm / best->bpm;
      if (finite(c) && ratio >= rule->min_ratio && ratio <= rule->max_ratio &&
          c.bpm >= rule->min_bpm && c.bpm <= rule->max_bpm &&
          c.score >= rule->score_fraction * best->score &&
          (faster == nullptr || c.score >= faster->score)) {
        faster = &c;
      }
    }
    if (faster != nullptr) best = faster;
  }
  return best->lag;
}

// 60 fps / lag, refined by a parabola through the autocorrelation around it.
float raw_tempo(std::span<const float> a, size_t lag, float fps) {
  if (lag == 0) return 0.0f;
  const float beats_per_lag = 60.0f * fps;
  float raw = beats_per_lag / static_cast<float>(lag);
  if (lag + 1 >= a.size() || !std::isfinite(fps) || fps == 0.0f) return raw;
  const float before = a[lag - 1], centre = a[lag], after = a[lag + 1];
  const float curvature = before - 2.0f * centre + after;
  if (!std::isfinite(before) || !std::isfinite(centre) ||
      !std::isfinite(after) || centre < before || centre < after ||
      !(std::fabs(curvature) > 1e-12f)) {
    return raw;
  }
  // Example at 43.07 fps and lag 22: the raw tempo is about 117.5 BPM. Neighbours 0.8, 1.0 and 0.9
  // give curvature −0.3, delta ≈ 0.167 and about 116.6 BPM. Only a finite local maximum with
  // non-zero curvature reaches this step.
  const float delta =
      std::clamp(0.5f * (before - after) / curvature, -0.5f, 0.5f);
  const float refined_lag = static_cast<float>(lag) + delta;
  if (refined_lag > 0.0f && std::isfinite(refined_lag)) {
    raw = beats_per_lag / refined_lag;
  }
  return raw;
}

// Requires both bounds or neither, finite, with 0 < bpm_min < bpm_max and at least an octave
// between them so fold always lands inside: 70–140 passes, 100–150 fails. It is called only once
// candidates exist, so a short or flat envelope returns without this check.
Status check_range(std::optional<float> lo, std::optional<float> hi) {
  if (lo.has_value() != hi.has_value()) {
    return KivoltError::invalid_parameter(
        "bpm_range", "bpm_min and bpm_max must be provided together");
  }
  if (!lo) return ok_status();
  if (!std::isfinite(*lo) || !std::isfinite(*hi) || *lo >= *hi || *lo <= 0.0f) {
    return KivoltError::invalid_parameter(
        "bpm_range", "expected finite values with 0 < bpm_min < bpm_max");
  }
  if (2.0f * *lo > *hi) {
    return KivoltError::invalid_parameter(
        "bpm_range",
        "bpm_max must be at least double bpm_min for octave folding");
  }
  return ok_status();
}

// With a range of 90–180, 65 becomes 130; with 70–140, 200 becomes 100. Zero, subnormal, infinite
// and NaN tempos are returned unchanged, which keeps the doubling and halving loops finite.
float fold(float raw, std::optional<float> lo, std::optional<float> hi) {
  if (!lo || !std::isnormal(raw) || raw <= 0.0f) return raw;
  float f = raw;
  while (f < *lo) f *= 2.0f;
  while (f > *hi) f *= 0.5f;
  return f;
}

std::vector<std::pair<float, float>> best_candidates(
    const std::vector<Candidate>& candidates) {
  std::vector<std::pair<float, float>> ranked;
  for (const Candidate& c : candidates) {
    if (finite(c)) ranked.emplace_back(c.bpm, c.score);
  }
  // The stable sort keeps rising lag order among equal scores before the list is cut to five.
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  if (ranked.size() > kCandidatesKept) ranked.resize(kCandidatesKept);
  return ranked;
}

float clamp_tempo(float bpm) {
  return std::min(kFastestBpm, std::max(kSlowestBpm, bpm));
}

// The envelope standardised to zero mean and unit variance (unchanged when
// flat).
std::vector<float> standardised(std::span<const float> e) {
  // Example: [0, 2] has mean 1 and variance 1 and becomes about [−1, 1]. The caller guarantees at
  // least four values, so n is never zero.
  const float n = static_cast<float>(e.size());
  float sum = 0.0f;
  for (float v : e) sum += v;
  const float mean = sum / n;
  float squares = 0.0f;
  for (float v : e) squares += (v - mean) * (v - mean);
  const float variance = squares / n;
  std::vector<float> z(e.begin(), e.end());
  if (variance > 0.0f) {
    const float scale = std::sqrt(variance) + 1e-10f;
    for (float& v : z) v = (v - mean) / scale;
  }
  return z;
}

// The standardised envelope smoothed by a Gaussian centred one period ahead.
std::vector<float> local_score(std::span<const float> z, size_t period) {
  std::vector<float> window(2 * period + 1);
  float total = 0.0f;
  const float p = static_cast<float>(period);
  for (size_t k = 0; k < window.size(); ++k) {
    // The standard deviation is period / 32 taps, which is one tap at period 32, so nearly all
    // weight falls on the centre tap k = period.
    const float x = kWindowSharpness * (static_cast<float>(k) - p) / p;
    window[k] = std::exp(-0.5f * x * x);
    total += window[k];
  }
  // Window entry k meets sample t - period + k; only the entries that meet
  // a sample are visited, so a period longer than z costs nothing extra.
  const size_t n = z.size();
  std::vector<float> local(n);
  for (size_t t = 0; t < n; ++t) {
    const size_t first = t >= period ? t - period : 0;
    const size_t end = std::min(n, t + period + 1);
    float sum = 0.0f;
    for (size_t i = first; i < end; ++i) {
      sum += z[i] * window[i + period - t];
    }
    local[t] = sum / total;
  }
  return local;
}

// cum[i] is local[i] plus the best cum[j] from 2 × period to period / 2 frames back, less
// tightness × (log(i − j) − log period)², and back[i] keeps that j. A one-period gap costs
// nothing, while a two-period gap costs about 0.48 × tightness. A frame with no predecessor points
// to itself.
std::vector<size_t> track_beats(std::span<const float> local, size_t period,
                                float tightness) {
  const size_t n = local.size();
  std::vector<float> log_distance(2 * period + 2);
  for (size_t d = 1; d < log_distance.size(); ++d) {
    log_distance[d] = std::log(static_cast<float>(d));
  }
  const float log_period = std::log(static_cast<float>(period));
  std::vector<float> cum(n);
  std::vector<size_t> back(n);
  for (size_t i = 0; i < n; ++i) {
    const size_t from = i - std::min(i, 2 * period);
    const size_t to = i - std::min(i, period / 2);
    float best = -std::numeric_limits<float>::infinity();
    size_t best_j = i;
    for (size_t j = from; j < to; ++j) {
      const float gap = log_distance[i - j] - log_period;
      const float value = cum[j] - tightness * (gap * gap);
      if (value > best) {
        best = value;
        best_j = j;
      }
    }
    if (from >= to || best == -std::numeric_limits<float>::infinity()) {
      cum[i] = local[i];
      back[i] = i;
    } else {
      cum[i] = best + local[i];
      back[i] = best_j;
    }
  }
  // The last beat is the best cum in the final 2 × period frames, with ties going to the earliest.
  // Backtracking stops at a self-pointing frame.
  size_t last = n - std::min(n, 2 * period);
  for (size_t i = last; i < n; ++i) {
    if (cum[i] > cum[last]) last = i;
  }
  std::vector<size_t> beats{last};
  while (back[beats.back()] < beats.back()) beats.push_back(back[beats.back()]);
  std::reverse(beats.begin(), beats.end());
  return beats;
}

}  // namespace

// Keeps the beats from the first to the last one whose local score reaches 1% of the peak finite
// score, and that peak is at least 0. Beats past the end of the score count as weak; if no beat is
// strong, all are kept.
std::vector<size_t> trim_beats(std::span<const float> local_score,
                               std::span<const size_t> beats) {
  if (beats.empty()) return {};
  float peak = 0.0f;
  for (float v : local_score) {
    if (std::isfinite(v) && v > peak) peak = v;
  }
  const float threshold = kTrimFraction * peak;
  const auto strong = [&](size_t b) {
    return b < local_score.size() && local_score[b] >= threshold;
  };
  size_t first = 0, last = beats.size() - 1;
  const auto first_strong = std::find_if(beats.begin(), beats.end(), strong);
  if (first_strong != beats.end()) {
    first = static_cast<size_t>(first_strong - beats.begin());
    last = beats.size() - 1 -
           static_cast<size_t>(std::find_if(beats.rbegin(), beats.rend(), strong) -
                               beats.rbegin());
  }
  return std::vector<size_t>(beats.begin() + static_cast<ptrdiff_t>(first),
                             beats.begin() + static_cast<ptrdiff_t>(last + 1));
}

Result<BeatTrackResult> beat_track_detailed(
    std::optional<std::span<const float>> y,
    std::optional<std::span<const float>> onset_envelope, uint32_t sr,
    size_t hop_length, bool trim, float start_bpm, float tightness,
    std::optional<float> bpm_min, std::optional<float> bpm_max) {
  if (hop_length == 0) {
    return KivoltError::invalid_parameter("hop_length", "must be > 0");
  }
  std::vector<float> e;
  if (onset_envelope) {
    e.assign(onset_envelope->begin(), onset_envelope->end());
  } else if (!y) {
    return KivoltError::invalid_parameter(
        "y", "either y or onset_envelope must be provided");
  } else {
    KV_ASSIGN_OR_RETURN(e, onset_strength(*y, sr, hop_length));
  }
  BeatTrackResult result;
  // This fallback has both tempos at start_bpm and no beats or candidates. It is returned for
  // envelopes shorter than four frames and for non-finite or flat ones.
  result.bpm = result.bpm_raw = start_bpm;
  const size_t n = e.size();
  if (n < 4) return result;
  const auto [lowest, highest] = std::minmax_element(e.begin(), e.end());
  if (!std::isfinite(*lowest) || !std::isfinite(*highest) ||
      *highest <= kFlatEnvelope || *highest - *lowest <= kFlatEnvelope) {
    return result;
  }

  const float fps = static_cast<float>(sr) / static_cast<float>(hop_length);
  // The beat period in frames grows with the frame rate, and tracking costs
  // frames × period: a rate of 2^32 Hz at hop 1 would take minutes.
  if (fps > kMaxFramesPerSecond) {
    return KivoltError::invalid_parameter(
        "sr", "sr / hop_length must not exceed 192000 frames per second");
  }
  const float beats_per_lag = 60.0f * fps;
  const size_t max_lag =
      to_count(std::min(kMaxLagSeconds * fps, static_cast<float>(n)));
  KV_ASSIGN_OR_RETURN(const std::vector<float> a, autocorrelate(e, max_lag));
  // At 43.07 fps, 60 × fps ≈ 2584, so lags run from 9 to 86, about 287 down to 30 BPM. The upper
  // end is also capped by the autocorrelation's last index.
  const size_t lag_lo = to_count(std::ceil(beats_per_lag / kFastestCandidateBpm));
  const size_t lag_hi =
      a.empty() ? 0
                : std::min(to_count(std::floor(beats_per_lag / kSlowestBpm)),
                           a.size() - 1);
  if (!a.empty() && lag_hi > lag_lo) {
    std::vector<Candidate> candidates;
    const float log_start = std::log2(start_bpm);
    for (size_t lag = lag_lo; lag <= lag_hi; ++lag) {
      const float bpm = beats_per_lag / static_cast<float>(lag);
      const float octaves = std::log2(bpm) - log_start;
      // The prior is 1 at start_bpm and about 0.61 one octave away, so scores lie between one and
      // two times the autocorrelation.
      const float prior = std::exp(-0.5f * octaves * octaves);
      candidates.push_back({lag, bpm, (1.0f + prior) * a[lag]});
    }
    const float raw = raw_tempo(a, choose_lag(candidates), fps);
    KV_TRY(check_range(bpm_min, bpm_max));
    result.bpm_candidates = best_candidates(candidates);
    // bpm is folded into the range and then clamped, while bpm_raw is the refined tempo with only
    // the clamp applied.
    result.bpm = clamp_tempo(fold(raw, bpm_min, bpm_max));
    result.bpm_raw = clamp_tempo(raw);
  }

  // 120 BPM at 43.07 fps gives round(21.53) = 22 frames. Without candidates, the period follows
  // start_bpm.
  const size_t period = to_count(std::round(beats_per_lag / result.bpm));
  if (period == 0) return result;
  const std::vector<float> local = local_score(standardised(e), period);
  result.beats = track_beats(local, period, tightness);
  if (trim) result.beats = trim_beats(local, result.beats);
  return result;
}

}  // namespace kivolt
