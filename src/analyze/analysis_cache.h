// AnalysisCache: the sample-rate-dependent tables of the analysis engine
// (sparse mel rows, the chroma bank, contrast bands, bin frequencies, window, DCT),
// built at most once per thread and rate.
//
// Thread safety: each thread keeps two slots of its own: the first rate it
// analyses stays in the primary slot for the life of the thread, the most
// recent other rate occupies the secondary slot. A run holds the tables it
// was given even if its slot is replaced later. The tables are immutable.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "analyze/engine_constants.h"
#include "util/matrix.h"

namespace kivolt {

// The bins [start, start + weights.size()) where a filter has weight.
struct SparseRow {
  size_t start = 0;
  std::vector<float> weights;

  // Σ weight · values[bin] over the row.
  float apply(const float* values) const {
    float sum = 0.0f;
    for (size_t i = 0; i < weights.size(); ++i) {
      sum += weights[i] * values[start + i];
    }
    return sum;
  }
};

// The twelve chroma rows with their weights interleaved bin by bin: the
// twelve sums advance together in vector registers.
struct ChromaBank {
  size_t start = 0;
  std::vector<std::array<float, kAnalysisChroma>> weights;  // per bin

  void apply(const float* values, std::span<float, kAnalysisChroma> out) const;
};

// The bank of the twelve `rows` over the bins any of them weighs. Rows that
// cover fewer bins get zero weights on the others, which add nothing to a
// finite value. The sums are SparseRow::apply's within float rounding (they
// are taken in another order).
ChromaBank chroma_bank(std::span<const SparseRow> rows);

struct AnalysisCache {
  uint32_t sample_rate = 0;
  std::vector<SparseRow> mel_rows;     // 128
  ChromaBank chroma;
  std::array<std::pair<size_t, size_t>, kContrastBands> contrast_bands{};
  std::vector<float> bin_frequencies;  // Hz, 1025
  // The bins the frame peak search needs to see: those whose frequency lies
  // within kFramePeakLimits and one neighbour on each side, as (first, count).
  std::pair<size_t, size_t> peak_bins{};
  std::vector<float> window;           // periodic Hann, 2048
  Matrix<float> dct;                   // 13 x 128 orthonormal DCT-II
};

// The tables for `sample_rate`, from this thread's slots or newly built.
std::shared_ptr<const AnalysisCache> analysis_cache(uint32_t sample_rate);

}  // namespace kivolt
