/*
 * Decodes the most likely state path of a hidden Markov model in the log domain. The sparse
 * overload runs the forward pass, keeping only two columns of scores and one uint32 back-pointer
 * per state for each later frame. It then backtracks from the best final state. The dense overload
 * transposes its matrix so that each target's column is one contiguous run over all sources, and
 * hands that to the sparse overload.
 */
#include "core/pitch/viterbi.h"

#include <cmath>
#include <limits>
#include <string>
#include <utility>

namespace kivolt {
namespace {

constexpr float kNegativeInfinity = -std::numeric_limits<float>::infinity();

std::string shape_text(size_t rows, size_t cols) {
  return "(" + std::to_string(rows) + ", " + std::to_string(cols) + ")";
}

}  // namespace

Result<std::vector<size_t>> viterbi(
    MatrixView<float> log_obs, const SparseLogTransitions& transitions,
    std::optional<std::span<const float>> log_init) {
  const size_t states = log_obs.rows;
  const size_t frames = log_obs.cols;
  if (states == 0 || frames == 0) {
    return KivoltError::invalid_parameter("log_prob", "must be non-empty");
  }
  if (transitions.states() != states || (log_init && log_init->size() != states)) {
    return InternalFault{"viterbi: transitions or initial state of another size"};
  }
  // Back-pointers are stored as uint32_t, so a state index beyond that range could not be
  // recorded.
  if (states > std::numeric_limits<uint32_t>::max()) {
    return InternalFault{"viterbi: more states than a pointer holds"};
  }
  const float uniform = -std::log(static_cast<float>(states));
  std::vector<float> previous(states);
  for (size_t s = 0; s < states; ++s) {
    previous[s] = (log_init ? (*log_init)[s] : uniform) + log_obs.at(s, 0);
  }
  std::vector<float> current(states);
  // pointers[(t − 1) · states + s]: the best source of state s at frame t.
  std::vector<uint32_t> pointers((frames - 1) * states);
  for (size_t t = 1; t < frames; ++t) {
    uint32_t* frame_pointers = pointers.data() + (t - 1) * states;
    for (size_t s = 0; s < states; ++s) {
      float best = kNegativeInfinity;
      size_t from = 0;
      for (size_t r = transitions.run_begin[s]; r < transitions.run_begin[s + 1];
           ++r) {
        const TransitionRun& run = transitions.runs[r];
        const float* source = previous.data() + run.first_source;
        for (size_t i = 0; i < run.log_weight.size(); ++i) {
          const float candidate = source[i] + run.log_weight[i];
          // The strict > keeps the lowest source on ties. It leaves from at 0 when every candidate
          // is −∞, including for a target with no runs.
          if (candidate > best) {
            best = candidate;
            from = run.first_source + i;
          }
        }
      }
      current[s] = best + log_obs.at(s, t);
      frame_pointers[s] = static_cast<uint32_t>(from);
    }
    // previous now holds frame t's scores; current is overwritten in full at the next frame.
    std::swap(previous, current);
  }
  size_t state = 0;
  for (size_t s = 1; s < states; ++s) {
    if (previous[s] > previous[state]) state = s;
  }
  std::vector<size_t> path(frames);
  path[frames - 1] = state;
  // path[t - 1] is the pointer stored for state path[t] at frame t.
  for (size_t t = frames - 1; t > 0; --t) {
    state = pointers[(t - 1) * states + state];
    path[t - 1] = state;
  }
  return path;
}

Result<std::vector<size_t>> viterbi(
    MatrixView<float> log_obs, MatrixView<float> log_trans,
    std::optional<std::span<const float>> log_init) {
  const size_t states = log_obs.rows;
  if (states == 0 || log_obs.cols == 0) {
    return KivoltError::invalid_parameter("log_prob", "must be non-empty");
  }
  if (log_trans.rows != states || log_trans.cols != states) {
    return KivoltError::shape_mismatch(shape_text(states, states),
                                       shape_text(log_trans.rows, log_trans.cols));
  }
  // Each target's column, made contiguous, is that target's one run over
  // every source.
  std::vector<float> by_target(states * states);
  for (size_t from = 0; from < states; ++from) {
    for (size_t to = 0; to < states; ++to) {
      // Example with 2 states: log_trans.at(0, 1) lands at by_target[2], the first weight of
      // target 1's run.
      by_target[to * states + from] = log_trans.at(from, to);
    }
  }
  SparseLogTransitions transitions;
  transitions.run_begin.reserve(states + 1);
  for (size_t to = 0; to < states; ++to) {
    transitions.run_begin.push_back(to);
    // by_target stays alive until the call below returns, which the borrowed spans need.
    transitions.runs.push_back(
        {0, std::span<const float>(by_target.data() + to * states, states)});
  }
  transitions.run_begin.push_back(states);
  return viterbi(log_obs, transitions, log_init);
}

}  // namespace kivolt
