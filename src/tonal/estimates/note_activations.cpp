/*
 * Fits each column of semitone magnitudes as a non-negative mix of harmonic note templates. The
 * templates come from running salience on an identity matrix. Their Gram matrix, together with the
 * salience of the background-stripped magnitudes, sets up one least-squares problem per column,
 * solved by coordinate descent on the worker pool.
 */
#include "tonal/estimates/note_activations.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "core/harmonic/salience.h"
#include "tonal/estimates/semitone_grid.h"
#include "util/worker_pool.h"

namespace kivolt {
namespace {

constexpr size_t kPartials = 8;
constexpr float kPartialDecay = 0.6f;
// Semitones on each side over which the background is averaged.
constexpr size_t kBackgroundReach = 12;
// Sweeps of coordinate descent: the fit changes little after these.
constexpr size_t kSweeps = 30;

struct Templates {
  std::vector<float> freqs;
  std::array<float, kPartials> harmonics{};
  std::array<float, kPartials> weights{};
};

Templates make_templates() {
  Templates t;
  for (size_t s = 0; s < kSemitones; ++s) t.freqs.push_back(semitone_hz(s));
  for (size_t h = 0; h < kPartials; ++h) {
    t.harmonics[h] = static_cast<float>(h + 1);
    // Partial h + 1 weighs 0.6^h, which gives 1, 0.6, 0.36 and so on.
    t.weights[h] = std::pow(kPartialDecay, static_cast<float>(h));
  }
  return t;
}

// The magnitudes less the mean of the surrounding octave, floored at 0:
// drums and noise spread over every semitone, notes stand above them.
Matrix<float> without_background(MatrixView<float> m) {
  auto out = Matrix<float>::zeros(m.rows, m.cols);
  for (size_t s = 0; s < m.rows; ++s) {
    // At the grid's edges the window is cut short and the mean is taken over fewer rows: for s = 0
    // it spans rows 0 to 12, thirteen values.
    const size_t lo = s >= kBackgroundReach ? s - kBackgroundReach : 0;
    const size_t hi = std::min(m.rows - 1, s + kBackgroundReach);
    for (size_t t = 0; t < m.cols; ++t) {
      float sum = 0.0f;
      for (size_t k = lo; k <= hi; ++k) sum += m.at(k, t);
      const float background = sum / static_cast<float>(hi - lo + 1);
      out.at(s, t) = std::max(0.0f, m.at(s, t) - background);
    }
  }
  return out;
}

}  // namespace

Result<Matrix<float>> note_activations(MatrixView<float> semitones) {
  const Templates t = make_templates();
  const size_t n = kSemitones;
  // The salience of the identity is the templates' matrix itself, notes
  // by semitones: row i holds note i's partials.
  auto identity = Matrix<float>::zeros(n, n);
  for (size_t i = 0; i < n; ++i) identity.at(i, i) = 1.0f;
  KV_ASSIGN_OR_RETURN(const Matrix<float> templates,
                      salience(identity, t.freqs, t.harmonics,
                               std::span<const float>(t.weights)));
  // Entry (i, j) is the dot product of template rows i and j, which is how much the partials of
  // note j overlap those of note i. The matrix is symmetric.
  auto gram = Matrix<float>::zeros(n, n);
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = 0; j < n; ++j) {
      float sum = 0.0f;
      for (size_t k = 0; k < n; ++k) {
        sum += templates.at(i, k) * templates.at(j, k);
      }
      gram.at(i, j) = sum;
    }
  }

  const Matrix<float> cleaned = without_background(semitones);
  KV_ASSIGN_OR_RETURN(const Matrix<float> correlation,
                      salience(cleaned, t.freqs, t.harmonics,
                               std::span<const float>(t.weights)));
  const size_t columns = semitones.cols;
  auto out = Matrix<float>::zeros(n, columns);
  parallel_for(columns, [&](size_t begin, size_t end) {
    std::vector<float> x(n), residual(n);
    for (size_t c = begin; c < end; ++c) {
      std::fill(x.begin(), x.end(), 0.0f);
      // With x at zero, the residual starts as the correlation. Each step subtracts from it, so it
      // stays equal to the correlation minus gram times x.
      for (size_t i = 0; i < n; ++i) residual[i] = correlation.at(i, c);
      for (size_t sweep = 0; sweep < kSweeps; ++sweep) {
        for (size_t i = 0; i < n; ++i) {
          const float diagonal = gram.at(i, i);
          if (diagonal <= 0.0f) continue;
          // Minimising exactly along coordinate i and then clipping at zero keeps every activation
          // non-negative. A zero diagonal, meaning a template with no energy, leaves its note at
          // 0.
          const float next = std::max(0.0f, x[i] + residual[i] / diagonal);
          const float step = next - x[i];
          if (step == 0.0f) continue;
          x[i] = next;
          const auto column = gram.view().row(i);  // symmetric
          for (size_t j = 0; j < n; ++j) residual[j] -= step * column[j];
        }
      }
      for (size_t i = 0; i < n; ++i) out.at(i, c) = x[i];
    }
  });
  return out;
}

}  // namespace kivolt
