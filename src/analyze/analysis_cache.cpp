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
  const float ratio = (sr / 2.0f) / kContrastLowestHz;
  std::array<float, kContrastBands + 1> edges{};
  for (size_t i = 0; i < edges.size(); ++i) {
    edges[i] = kContrastLowestHz *
               std::pow(ratio, static_cast<float>(i) / kContrastBands);
  }
  std::array<std::pair<size_t, size_t>, kContrastBands> bands{};
  for (size_t i = 0; i < kContrastBands; ++i) {
    bands[i] = {first_at_or_above(edges[i], 0),
                first_at_or_above(edges[i + 1], freqs.size())};
  }
  return bands;
}

std::shared_ptr<const AnalysisCache> build(uint32_t sample_rate) {
  auto cache = std::make_shared<AnalysisCache>();
  const float sr = static_cast<float>(sample_rate);
  cache->sample_rate = sample_rate;
  // Banks of the fixed analysis sizes always fit.
  cache->mel_rows = sparse_rows(
      mel(sr, kAnalysisFft, kAnalysisMels, 0.0f, sr / 2.0f, false, "slaney")
          .value());
  cache->chroma_rows =
      sparse_rows(chroma(kAnalysisFft, kAnalysisChroma, sr, 0.0f).value());
  cache->bin_frequencies.resize(kAnalysisBins);
  for (size_t k = 0; k < kAnalysisBins; ++k) {
    cache->bin_frequencies[k] = fft_bin_frequency(k, sr, kAnalysisFft);
  }
  cache->contrast_bands = contrast_bands(cache->bin_frequencies, sr);
  // A 2048-point Hann window cannot fail.
  cache->window = get_window(NamedWindow{"hann"}, kAnalysisFft).value();
  cache->dct = dct_basis(kAnalysisMfcc, kAnalysisMels);
  return cache;
}

thread_local std::shared_ptr<const AnalysisCache> g_primary;
thread_local std::shared_ptr<const AnalysisCache> g_secondary;

}  // namespace

void apply_rows(std::span<const SparseRow> rows, const float* values,
                float* out) {
  constexpr size_t kMaxSideBySide = 16;
  const bool shared_span =
      !rows.empty() && rows.size() <= kMaxSideBySide &&
      std::all_of(rows.begin(), rows.end(), [&](const SparseRow& r) {
        return r.start == rows[0].start &&
               r.weights.size() == rows[0].weights.size();
      });
  if (!shared_span) {
    for (size_t r = 0; r < rows.size(); ++r) out[r] = rows[r].apply(values);
    return;
  }
  std::array<float, kMaxSideBySide> sums{};
  const float* span_values = values + rows[0].start;
  for (size_t k = 0; k < rows[0].weights.size(); ++k) {
    for (size_t r = 0; r < rows.size(); ++r) {
      sums[r] += rows[r].weights[k] * span_values[k];
    }
  }
  std::copy_n(sums.begin(), rows.size(), out);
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
