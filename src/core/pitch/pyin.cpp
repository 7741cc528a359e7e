#include "core/pitch/pyin.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "core/convert.h"
#include "core/pitch/beta.h"
#include "core/pitch/difference_function.h"
#include "core/pitch/pitch_range.h"
#include "core/pitch/viterbi.h"
#include "util/clamp.h"
#include "util/size_limit.h"
#include "util/utils.h"

namespace kivolt {
namespace {

constexpr float kBinsPerOctave = 120.0f;  // ten bins per semitone
// YIN thresholds k/100 for k = 1..100, weighted by a Beta(2, 18) prior.
constexpr size_t kThresholds = 100;
constexpr float kThresholdStep = 100.0f;
constexpr float kPriorA = 2.0f;
constexpr float kPriorB = 18.0f;
// Among the troughs under one threshold, the k-th weighs exp(−2k).
constexpr float kTroughDecay = -2.0f;
constexpr float kTinyNormaliser = 1e-30f;
// A frame whose troughs all lie above the threshold still offers its lowest
// trough, with this share of the prior mass of the thresholds below it.
constexpr float kGlobalMinimumShare = 0.01f;
// The widest pitch jump between frames grows with the frame period: 5 steps
// of round(kStepRate · hop / sr) bins.
constexpr float kStepRate = 431.04f;
constexpr size_t kStepsPerJump = 5;
constexpr float kStayVoicing = 0.99f;

using ThresholdWeights = std::array<float, kThresholds>;

float threshold(size_t i) {
  return static_cast<float>(i + 1) / kThresholdStep;
}

// The Beta(2, 18) mass between consecutive thresholds.
ThresholdWeights threshold_weights() {
  std::array<float, kThresholds + 1> cdf{};
  for (size_t k = 0; k <= kThresholds; ++k) {
    cdf[k] = beta_inc(static_cast<float>(k) / kThresholdStep, kPriorA, kPriorB);
  }
  ThresholdWeights weights{};
  for (size_t i = 0; i < kThresholds; ++i) weights[i] = cdf[i + 1] - cdf[i];
  return weights;
}

// What stays the same for every frame.
struct FrameModel {
  ThresholdWeights weights;
  size_t max_period = 0;
  size_t bins = 0;  // N
  float fmin = 0.0f;
  float fmax = 0.0f;
  float rate = 0.0f;
};

// Lags of the local minima of cmnd, in increasing order; the last lag never
// counts.
std::vector<size_t> troughs_of(const std::vector<float>& cmnd) {
  std::vector<size_t> troughs;
  if (cmnd.size() >= 2 && cmnd[1] > cmnd[0]) troughs.push_back(0);
  for (size_t i = 1; i + 1 < cmnd.size(); ++i) {
    if (cmnd[i - 1] > cmnd[i] && cmnd[i + 1] >= cmnd[i]) troughs.push_back(i);
  }
  return troughs;
}

// The prior mass each trough collects over the thresholds it lies under.
std::vector<float> trough_probabilities(const std::vector<float>& cmnd,
                                        const std::vector<size_t>& troughs,
                                        const ThresholdWeights& weights) {
  const size_t n = troughs.size();
  // decay[k] = exp(−2k) and its running sums Σ_{j<m} decay[j].
  std::vector<float> decay(n);
  std::vector<float> decay_sum(n + 1, 0.0f);
  for (size_t k = 0; k < n; ++k) {
    decay[k] = std::exp(kTroughDecay * static_cast<float>(k));
    decay_sum[k + 1] = decay_sum[k] + decay[k];
  }
  std::vector<float> prob(n, 0.0f);
  for (size_t i = 0; i < kThresholds; ++i) {
    const float theta = threshold(i);
    size_t below = 0;
    for (size_t tau : troughs) below += cmnd[tau] < theta ? 1 : 0;
    if (below == 0) continue;
    if (below == 1) {
      for (size_t j = 0; j < n; ++j) {
        if (cmnd[troughs[j]] < theta) prob[j] += weights[i];
      }
      continue;
    }
    const float normaliser = std::max(decay_sum[below], kTinyNormaliser);
    size_t k = 0;
    for (size_t j = 0; j < n; ++j) {
      if (cmnd[troughs[j]] < theta) prob[j] += weights[i] * decay[k++] / normaliser;
    }
  }
  size_t lowest = 0;
  for (size_t j = 1; j < n; ++j) {
    if (cmnd[troughs[j]] < cmnd[troughs[lowest]]) lowest = j;
  }
  float mass_below = 0.0f;
  for (size_t i = 0; i < kThresholds && threshold(i) <= cmnd[troughs[lowest]]; ++i) {
    mass_below += weights[i];
  }
  prob[lowest] += kGlobalMinimumShare * mass_below;
  return prob;
}

// Fills frame t's column of obs (2N rows) and returns its voiced probability.
float observe_frame(const ZeroPaddedFrame& frame, const FrameModel& model,
                    Matrix<float>& obs, size_t t) {
  const size_t n = model.bins;
  const std::vector<float> cmnd =
      cumulative_mean_normalized_difference(frame, model.max_period);
  const std::vector<size_t> troughs = troughs_of(cmnd);
  float voiced_prob = 0.0f;
  if (!troughs.empty()) {
    const std::vector<float> prob =
        trough_probabilities(cmnd, troughs, model.weights);
    for (size_t j = 0; j < troughs.size(); ++j) {
      if (!(prob[j] > 0.0f)) continue;
      const float f0 = model.rate / parabolic_interpolation(cmnd, troughs[j]);
      if (!(f0 >= model.fmin && f0 <= model.fmax)) continue;
      const size_t bin = std::min(
          n - 1,
          static_cast<size_t>(to_count(
              std::round(kBinsPerOctave * std::log2(f0 / model.fmin)))));
      obs.at(bin, t) += prob[j];
    }
    float total = 0.0f;
    for (size_t b = 0; b < n; ++b) total += obs.at(b, t);
    voiced_prob = clamp01(total);
  }
  const float unvoiced = (1.0f - voiced_prob) / static_cast<float>(n);
  for (size_t b = 0; b < n; ++b) obs.at(n + b, t) = unvoiced;
  return voiced_prob;
}

// Bins within `jump` of bin i on a grid of n: [first, last].
struct Band {
  size_t first;
  size_t last;
};
Band band(size_t i, size_t jump, size_t n) {
  return {i > jump ? i - jump : 0, jump >= n - 1 - i ? n - 1 : i + jump};
}

// The log transitions of the 2N states: from bin k (voiced or not) to every
// bin within the jump, uniformly, keeping the voicing with kStayVoicing.
// weights holds ln of the stay and switch probabilities of every source
// row, which the runs borrow.
SparseLogTransitions pitch_transitions(size_t n, size_t jump,
                                       std::vector<float>& weights) {
  const float stay = kStayVoicing;
  const float change = 1.0f - kStayVoicing;
  weights.assign(2 * n, 0.0f);  // [0, n): stay, [n, 2n): switch
  for (size_t k = 0; k < n; ++k) {
    const Band b = band(k, jump, n);
    const float uniform = 1.0f / static_cast<float>(b.last - b.first + 1);
    weights[k] = std::log(stay * uniform);
    weights[n + k] = std::log(change * uniform);
  }
  const std::span<const float> stays(weights.data(), n);
  const std::span<const float> switches(weights.data() + n, n);
  SparseLogTransitions transitions;
  transitions.runs.reserve(4 * n);
  transitions.run_begin.reserve(2 * n + 1);
  for (size_t voicing = 0; voicing < 2; ++voicing) {
    // Voiced targets come first: from voiced sources they stay, from
    // unvoiced ones they switch; unvoiced targets the other way round.
    const std::span<const float> from_voiced = voicing == 0 ? stays : switches;
    const std::span<const float> from_unvoiced = voicing == 0 ? switches : stays;
    for (size_t s = 0; s < n; ++s) {
      const Band b = band(s, jump, n);
      const size_t width = b.last - b.first + 1;
      transitions.run_begin.push_back(transitions.runs.size());
      transitions.runs.push_back({b.first, from_voiced.subspan(b.first, width)});
      transitions.runs.push_back(
          {n + b.first, from_unvoiced.subspan(b.first, width)});
    }
  }
  transitions.run_begin.push_back(transitions.runs.size());
  return transitions;
}

// The part of padded frame t (padded by `pad` on each side) that lies in y.
ZeroPaddedFrame padded_frame(std::span<const float> y, size_t pad,
                             size_t frame_length, size_t start) {
  const size_t first = std::max(start, pad);
  const size_t end = std::min(start + frame_length, pad + y.size());
  if (first >= end) return {frame_length, 0, {}};
  return {frame_length, first - start, y.subspan(first - pad, end - first)};
}

}  // namespace

Result<PyinTrack> pyin(std::span<const float> y, float fmin, float fmax,
                       uint32_t sr, size_t frame_length,
                       std::optional<size_t> hop_length) {
  KV_ASSIGN_OR_RETURN(const PeriodRange periods, period_range(sr, fmin, fmax));
  KV_ASSIGN_OR_RETURN(const size_t bins,
                      pitch_bin_count(fmin, fmax, kBinsPerOctave));
  if (frame_length == 0) {
    const size_t needed = periods.max_period == std::numeric_limits<size_t>::max()
                              ? periods.max_period
                              : periods.max_period + 1;
    return frame_too_short(fmin, needed);
  }
  const size_t max_period = std::min(frame_length - 1, periods.max_period);
  const size_t hop = hop_length.value_or(frame_length / 4);
  const size_t pad = frame_length / 2;
  if (y.size() > std::numeric_limits<size_t>::max() - 2 * pad) {
    return KivoltError::invalid_parameter("frame_length",
                                          "padded signal length overflows");
  }
  KV_ASSIGN_OR_RETURN(const size_t n_frames,
                      frame_count(y.size() + 2 * pad, frame_length, hop));
  // The difference curve and its normalised form, max_period + 1 each.
  KV_TRY(checked_count("frame_length", {max_period + 1, 2}, sizeof(float)));

  FrameModel model;
  model.weights = threshold_weights();
  model.max_period = max_period;
  model.bins = bins;
  model.fmin = fmin;
  model.fmax = fmax;
  model.rate = static_cast<float>(sr);
  const size_t n = model.bins;
  // The observations and the decoder's pointers, one of each per state and
  // frame.
  KV_TRY(checked_count("fmax", {n, 2, n_frames}, 2 * sizeof(float)));

  Matrix<float> obs = Matrix<float>::zeros(2 * n, n_frames);
  PyinTrack track;
  track.voiced_prob.resize(n_frames);
  for (size_t t = 0; t < n_frames; ++t) {
    track.voiced_prob[t] = observe_frame(
        padded_frame(y, pad, frame_length, t * hop), model, obs, t);
  }
  for (float& v : obs.data) v = std::log(std::max(v, 0.0f));

  const size_t steps =
      to_count(std::round(kStepRate * static_cast<float>(hop) / model.rate));
  const size_t jump = steps > std::numeric_limits<size_t>::max() / kStepsPerJump
                          ? std::numeric_limits<size_t>::max()
                          : kStepsPerJump * steps;
  std::vector<float> transition_weights;
  const SparseLogTransitions transitions =
      pitch_transitions(n, jump, transition_weights);
  const std::vector<float> log_init(
      2 * n, std::log(1.0f / static_cast<float>(2 * n)));
  KV_ASSIGN_OR_RETURN(const std::vector<size_t> path,
                      viterbi(obs, transitions, log_init));

  track.f0.resize(n_frames);
  track.voiced.resize(n_frames);
  for (size_t t = 0; t < n_frames; ++t) {
    const bool voiced = path[t] < n;
    track.voiced[t] = voiced ? 1 : 0;
    track.f0[t] = voiced ? fmin * std::exp2(static_cast<float>(path[t]) /
                                            kBinsPerOctave)
                         : std::numeric_limits<float>::quiet_NaN();
  }
  return track;
}

}  // namespace kivolt
