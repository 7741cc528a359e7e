/*
 * Builds the per-rate tables and hands them out per thread. The mel and chroma banks are cut to
 * sparse rows holding only their weighted bins, and the chroma rows are then interleaved into one
 * bank. Contrast band edges and the peak-search bin range are derived from the bin frequencies.
 * analysis_cache checks the thread's two slots before building; a new table fills the primary slot
 * if it is empty and otherwise replaces the secondary, so the primary keeps the thread's first
 * rate.
 */
#include "analyze/analysis_cache.h"

#include <algorithm>
#include <cmath>

#include "dsp/dct.h"
#include "dsp/windows.h"
#include "filters/chroma.h"
#include "filters/mel.h"

namespace kivolt {
namespace {

constexpr float kContrastLowestHz = 200.0f;

// Each row keeps the span from its first to its last positive weight, with any zeros inside that
// span, so SparseRow::apply reads only those bins.
std::vector<SparseRow> sparse_rows(const Matrix<float>& bank) {
  std::vector<SparseRow> rows(bank.rows);
  for (size_t r = 0; r < bank.rows; ++r) {
    size_t first = bank.cols, last = 0;
    for (size_t k = 0; k < bank.cols; ++k) {
      if (bank.at(r, k) > 0.0f) {
        first = std::min(first, k);
        last = k;
      }
    }
    // A row with no positive weight keeps start 0 and an empty weight list, so its apply returns
    // 0.
    if (first == bank.cols) continue;  // no weight: start 0, no weights
    rows[r].start = first;
    rows[r].weights.assign(bank.data.begin() + r * bank.cols + first,
                           bank.data.begin() + r * bank.cols + last + 1);
  }
  return rows;
}

// Six bands with edges spaced geometrically from 200 Hz to Nyquist.
std::array<std::pair<size_t, size_t>, kContrastBands> contrast_bands(
    const std::vector<float>& freqs, float sr) {
  const auto first_at_or_above = [&](float hz, size_t none) {
    for (size_t k = 0; k < freqs.size(); ++k) {
      if (freqs[k] >= hz) return k;
    }
    return none;
  };
  // At 22050 Hz the Nyquist is 11025 and the ratio is 55.125; each edge is 55.125^(1/6) ≈ 1.95
  // times the one before, so edge 1 is about 390 Hz and edge 6 is 11025 Hz.
  const float ratio = (sr / 2.0f) / kContrastLowestHz;
  std::array<float, kContrastBands + 1> edges{};
  for (size_t i = 0; i < edges.size(); ++i) {
    edges[i] = kContrastLowestHz *
               std::pow(ratio, static_cast<float>(i) / kContrastBands);
  }
  std::array<std::pair<size_t, size_t>, kContrastBands> bands{};
  for (size_t i = 0; i < kContrastBands; ++i) {
    // Each band is the half-open bin range [first bin ≥ lower edge, first bin ≥ upper edge). An
    // edge that no bin reaches gives 0 as a lower bound and the bin count as an upper bound.
    bands[i] = {first_at_or_above(edges[i], 0),
                first_at_or_above(edges[i + 1], freqs.size())};
  }
  return bands;
}

// Bins outside the limits fail the search's frequency test anyway; the
// neighbours are what a maximum at the range's edge is compared with.
std::pair<size_t, size_t> peak_bins(const std::vector<float>& freqs) {
  size_t first = 0;
  while (first < freqs.size() && freqs[first] < kFramePeakLimits.min_freq) {
    ++first;
  }
  size_t end = first;
  while (end < freqs.size() && freqs[end] <= kFramePeakLimits.max_freq) ++end;
  // Widen by one bin on each side, clamped to the spectrum, so the neighbours of the edge bins are
  // included.
  first = first > 0 ? first - 1 : 0;
  end = std::min(freqs.size(), end + 1);
  return {first, end - first};
}

std::shared_ptr<const AnalysisCache> build(uint32_t sample_rate) {
  auto cache = std::make_shared<AnalysisCache>();
  const float sr = static_cast<float>(sample_rate);
  cache->sample_rate = sample_rate;
  // Banks of the fixed analysis sizes always fit.
  cache->mel_rows = sparse_rows(
      mel(sr, kAnalysisFft, kAnalysisMels, 0.0f, sr / 2.0f, false, "slaney")
          .value());
  cache->chroma = chroma_bank(
      sparse_rows(chroma(kAnalysisFft, kAnalysisChroma, sr, 0.0f).value()));
  cache->bin_frequencies.resize(kAnalysisBins);
  for (size_t k = 0; k < kAnalysisBins; ++k) {
    cache->bin_frequencies[k] = fft_bin_frequency(k, sr, kAnalysisFft);
  }
  cache->contrast_bands = contrast_bands(cache->bin_frequencies, sr);
  cache->peak_bins = peak_bins(cache->bin_frequencies);
  // A 2048-point Hann window cannot fail.
  cache->window = get_window(NamedWindow{"hann"}, kAnalysisFft).value();
  cache->dct = dct_basis(kAnalysisMfcc, kAnalysisMels);
  return cache;
}

// Per-thread slots need no locking; the shared_ptr lets a run keep its tables after its slot is
// reassigned.
thread_local std::shared_ptr<const AnalysisCache> g_primary;
thread_local std::shared_ptr<const AnalysisCache> g_secondary;

}  // namespace

// Bins are summed in kChromaLanes lanes (bin k into lane k mod
// kChromaLanes, the lanes added in order): one running sum per class would
// wait on its own previous addition at every bin.
void ChromaBank::apply(const float* values,
                       std::span<float, kAnalysisChroma> out) const {
  // With 10 bins, bins 0–7 go through the unrolled loop (bin k into lane k mod 4), and the tail
  // puts bins 8 and 9 into lanes 0 and 1.
  constexpr size_t kChromaLanes = 4;
  std::array<std::array<float, kAnalysisChroma>, kChromaLanes> sums{};
  const float* span_values = values + start;
  const size_t bins = weights.size();
  size_t k = 0;
  for (; k + kChromaLanes <= bins; k += kChromaLanes) {
    for (size_t lane = 0; lane < kChromaLanes; ++lane) {
      for (size_t c = 0; c < kAnalysisChroma; ++c) {
        sums[lane][c] += weights[k + lane][c] * span_values[k + lane];
      }
    }
  }
  for (size_t lane = 0; k < bins; ++k, ++lane) {
    for (size_t c = 0; c < kAnalysisChroma; ++c) {
      sums[lane][c] += weights[k][c] * span_values[k];
    }
  }
  // The lanes are always added in the order 0 to 3, so the same input always gives the same
  // rounding.
  for (size_t c = 0; c < kAnalysisChroma; ++c) {
    float total = 0.0f;
    for (const auto& lane : sums) total += lane[c];
    out[c] = total;
  }
}

ChromaBank chroma_bank(std::span<const SparseRow> rows) {
  // If every row is empty, first stays SIZE_MAX and end stays 0, which the check below treats as
  // "no weight".
  size_t first = SIZE_MAX, end = 0;
  for (const SparseRow& row : rows) {
    if (row.weights.empty()) continue;
    first = std::min(first, row.start);
    end = std::max(end, row.start + row.weights.size());
  }
  ChromaBank bank;
  if (first >= end) return bank;  // no row has weight
  bank.start = first;
  bank.weights.assign(end - first, {});
  // Indexes rows[0] to rows[11] directly, so `rows` must hold at least kAnalysisChroma entries.
  for (size_t c = 0; c < kAnalysisChroma; ++c) {
    const SparseRow& row = rows[c];
    for (size_t k = 0; k < row.weights.size(); ++k) {
      bank.weights[row.start - first + k][c] = row.weights[k];
    }
  }
  return bank;
}

std::shared_ptr<const AnalysisCache> analysis_cache(uint32_t sample_rate) {
  for (const auto* slot : {&g_primary, &g_secondary}) {
    if (*slot && (*slot)->sample_rate == sample_rate) return *slot;
  }
  std::shared_ptr<const AnalysisCache> built = build(sample_rate);
  (g_primary ? g_secondary : g_primary) = built;
  return built;
}

}  // namespace kivolt
