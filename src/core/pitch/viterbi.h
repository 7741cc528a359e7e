// The most likely state path of a hidden Markov model, decoded in the log
// domain (float32).
//
// Transitions are given per target state as runs of consecutive source
// states, so a model whose states are reached only from a band of neighbours
// (pyin's pitch grid) costs the band, not the square of the state count;
// every transition not listed has log probability −∞.
//
// Thread safety: pure functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "error/kivolt_error.h"
#include "util/matrix.h"

namespace kivolt {

// Sources first_source .. first_source + log_weight.size() − 1 of one target
// state; log_weight[i] is the log probability of moving from source
// first_source + i to the target. The weights are borrowed.
struct TransitionRun {
  size_t first_source = 0;
  std::span<const float> log_weight;
};

// The runs of every target state: runs[run_begin[s] .. run_begin[s + 1]) of
// target s, in increasing source order and not overlapping.
struct SparseLogTransitions {
  std::vector<TransitionRun> runs;
  std::vector<size_t> run_begin;  // states + 1 offsets into runs

  size_t states() const { return run_begin.empty() ? 0 : run_begin.size() - 1; }
};

// Path of log_obs.rows states over log_obs.cols frames:
//   v[s][0] = log_init[s] + log_obs[s][0] (log_init absent: −ln(states)),
//   v[s][t] = max_k (v[k][t−1] + trans(k, s)) + log_obs[s][t],
// the pointer being the lowest source reaching the maximum (0 when every
// candidate is −∞), the last state the first argmax of the last column.
// Errors: InvalidParameter "log_prob" when log_obs has no state or no frame;
// InternalFault when transitions or log_init do not have log_obs.rows states.
Result<std::vector<size_t>> viterbi(MatrixView<float> log_obs,
                                    const SparseLogTransitions& transitions,
                                    std::optional<std::span<const float>> log_init);

// The same with a dense states × states log transition matrix (rows = from,
// columns = to). Error also: ShapeMismatch "(states, states)" when log_trans
// has another shape.
Result<std::vector<size_t>> viterbi(MatrixView<float> log_obs,
                                    MatrixView<float> log_trans,
                                    std::optional<std::span<const float>> log_init);

}  // namespace kivolt
