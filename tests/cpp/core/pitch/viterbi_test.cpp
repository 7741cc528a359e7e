/*
 * Tests viterbi against an exhaustive search on random dense models, a sparse run form against its
 * dense equivalent, the lowest-state tie rule, and shape errors.
 */
#include "core/pitch/viterbi.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "test_floats.h"

namespace kivolt {
namespace {


// Every path scored, the best kept (first in lexicographic order on ties,
// which the decoder's lowest-pointer rule also gives for distinct scores).
std::vector<size_t> brute_force(const Matrix<float>& obs, const Matrix<float>& trans) {
  // Codes 0 … s^t − 1 are read as base-s digits with the last frame least significant, so paths
  // come in lexicographic order; for s = 3 and t = 3, code 5 is 0, 1, 2. The start is uniform,
  // log(1/s), and the strict > keeps the first of equal scores.
  const size_t s = obs.rows, t = obs.cols;
  std::vector<size_t> best_path, path(t, 0);
  float best = -kInf;
  size_t total = 1;
  for (size_t i = 0; i < t; ++i) total *= s;
  for (size_t code = 0; code < total; ++code) {
    size_t c = code;
    for (size_t i = t; i-- > 0;) {
      path[i] = c % s;
      c /= s;
    }
    float score = -std::log(static_cast<float>(s)) + obs.at(path[0], 0);
    for (size_t i = 1; i < t; ++i) {
      score += trans.at(path[i - 1], path[i]) + obs.at(path[i], i);
    }
    if (score > best) {
      best = score;
      best_path = path;
    }
  }
  return best_path;
}

TEST(Viterbi, FindsTheBestPathOfRandomModels) {
  std::mt19937 rng(4);
  std::uniform_real_distribution<float> dist(-5.0f, 0.0f);
  // Twenty models of 3 states and 5 frames, 243 paths each, with log values in [−5, 0].
  for (int trial = 0; trial < 20; ++trial) {
    Matrix<float> obs = Matrix<float>::zeros(3, 5);
    Matrix<float> trans = Matrix<float>::zeros(3, 3);
    for (float& v : obs.data) v = dist(rng);
    for (float& v : trans.data) v = dist(rng);
    trans.at(0, 2) = -kInf;  // a forbidden move
    Result<std::vector<size_t>> path = viterbi(obs, trans, std::nullopt);
    ASSERT_TRUE(path.ok());
    EXPECT_EQ(path.value(), brute_force(obs, trans));
  }
}

TEST(Viterbi, SparseRunsEqualTheDenseMatrix) {
  // Three states where state 2 is reached only from state 1.
  Matrix<float> obs{3, 4, {-1, -2, -0.5f, -3, -2, -0.1f, -2, -1, -0.2f, -3, -0.1f, -0.3f}};
  // Row i is the source state and column j the destination; −inf marks moves that never occur.
  Matrix<float> trans{3, 3, {-0.1f, -2, -kInf, -1, -0.5f, -0.7f, -kInf, -kInf, -0.2f}};
  const std::vector<float> to0 = {-0.1f, -1};
  const std::vector<float> to1 = {-2, -0.5f};
  const std::vector<float> to2 = {-0.7f, -0.2f};
  SparseLogTransitions sparse;
  // Each run holds a first source state and the log values for that source and the ones after it
  // into one destination: to2 begins at source 1, giving 1→2 = −0.7 and 2→2 = −0.2.
  sparse.runs = {{0, to0}, {0, to1}, {1, to2}};
  // Destination j's runs are runs[run_begin[j]] up to runs[run_begin[j + 1]]; sources outside
  // every run, such as 2→0, match the dense matrix's −inf entries.
  sparse.run_begin = {0, 1, 2, 3};
  const Result<std::vector<size_t>> dense = viterbi(obs, trans, std::nullopt);
  const Result<std::vector<size_t>> banded = viterbi(obs, sparse, std::nullopt);
  ASSERT_TRUE(dense.ok() && banded.ok());
  EXPECT_EQ(dense.value(), banded.value());
  EXPECT_EQ(dense.value(), brute_force(obs, trans));
}

TEST(Viterbi, TiesGoToTheLowestState) {
  const Matrix<float> obs = Matrix<float>::zeros(3, 3);
  const Matrix<float> trans = Matrix<float>::zeros(3, 3);
  const Result<std::vector<size_t>> path = viterbi(obs, trans, std::nullopt);
  ASSERT_TRUE(path.ok());
  // With every score equal, each step picks state 0.
  EXPECT_EQ(path.value(), (std::vector<size_t>{0, 0, 0}));
  // Every move forbidden: the pointers fall back to state 0.
  Matrix<float> blocked{2, 2, {-kInf, -kInf, -kInf, -kInf}};
  const Matrix<float> obs2 = Matrix<float>::zeros(2, 3);
  const Result<std::vector<size_t>> stuck = viterbi(obs2, blocked, std::nullopt);
  ASSERT_TRUE(stuck.ok());
  EXPECT_EQ(stuck.value(), (std::vector<size_t>{0, 0, 0}));
}

TEST(Viterbi, Errors) {
  const Matrix<float> empty = Matrix<float>::zeros(2, 0);
  const Matrix<float> trans = Matrix<float>::zeros(2, 2);
  Result<std::vector<size_t>> r = viterbi(empty, trans, std::nullopt);
  ASSERT_TRUE(r.is_error());
  // No frames is an empty log_prob; transitions must be states × states, (2, 2) here.
  EXPECT_EQ(r.error().message(), "Invalid parameter `log_prob`: must be non-empty");
  const Matrix<float> obs = Matrix<float>::zeros(2, 3);
  const Matrix<float> wrong = Matrix<float>::zeros(2, 3);
  r = viterbi(obs, wrong, std::nullopt);
  ASSERT_TRUE(r.is_error());
  EXPECT_EQ(r.error().message(), "Shape mismatch: expected (2, 2), got (2, 3)");
}

}  // namespace
}  // namespace kivolt
