#include "rhythm/beat_evidence.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kivolt {
namespace {

// Register limits in Hz: kick and bass below the first, the harmony's body
// up to the second, cymbals and the snare's noise above the third.
constexpr float kLowRegisterTopHz = 150.0f;
constexpr float kMiddleRegisterTopHz = 2000.0f;
constexpr float kHighRegisterBottomHz = 4000.0f;
// The bands whose spectrum carries the harmony.
constexpr float kHarmonyBottomHz = 60.0f;
constexpr float kHarmonyTopHz = 3000.0f;
// Onsets are searched this many frames either side of a beat, as the beat
// tracker places beats to within about a frame.
constexpr size_t kOnsetReach = 2;
// Frequencies below this count as this in the pitch height of an onset.
constexpr float kLowestPitchHz = 20.0f;

// Mean positive dB change of bands [first, last) from frame t - 1 to t.
float band_flux(MatrixView<float> db, size_t first, size_t last, size_t t) {
  if (first >= last) return 0.0f;
  float sum = 0.0f;
  for (size_t b = first; b < last; ++b) {
    sum += std::max(0.0f, db.at(b, t) - db.at(b, t - 1));
  }
  return sum / static_cast<float>(last - first);
}

// The first band at or above `hz` (band centres ascend).
size_t band_at(std::span<const float> band_hz, float hz) {
  return static_cast<size_t>(
      std::lower_bound(band_hz.begin(), band_hz.end(), hz) - band_hz.begin());
}

// Mel frames [first, last) of the envelope frames within kOnsetReach of g
// whose flux exists (a frame and its predecessor inside the spectrogram).
std::pair<size_t, size_t> onset_frames(size_t g, size_t lead, size_t frames) {
  const size_t from = g >= kOnsetReach + lead ? g - kOnsetReach - lead : 0;
  const size_t to = g + kOnsetReach + 1 > lead ? g + kOnsetReach + 1 - lead : 0;
  return {std::max<size_t>(from, 1), std::min(to, frames)};
}

}  // namespace

BeatEvidence beat_evidence(MatrixView<float> mel_db,
                           std::span<const float> band_hz,
                           std::span<const size_t> beats, size_t envelope_lead) {
  const size_t n = beats.size();
  const size_t frames = mel_db.cols;
  const size_t bands = std::min(mel_db.rows, band_hz.size());
  const size_t registers[kEvidenceRegisters][2] = {
      {0, band_at(band_hz.first(bands), kLowRegisterTopHz)},
      {band_at(band_hz.first(bands), kLowRegisterTopHz),
       band_at(band_hz.first(bands), kMiddleRegisterTopHz)},
      {band_at(band_hz.first(bands), kHighRegisterBottomHz), bands}};
  const size_t harmony_first = band_at(band_hz.first(bands), kHarmonyBottomHz);
  const size_t harmony_last =
      std::max(harmony_first, band_at(band_hz.first(bands), kHarmonyTopHz));

  BeatEvidence e;
  e.onsets = Matrix<float>::zeros(n, kEvidenceOnsetColumns);
  e.lowness.assign(n, 0.0f);
  e.spectra = Matrix<float>::zeros(n, harmony_last - harmony_first);
  std::vector<float> pitch(bands);
  for (size_t b = 0; b < bands; ++b) {
    pitch[b] = std::log2(std::max(band_hz[b], kLowestPitchHz));
  }

  for (size_t i = 0; i < n; ++i) {
    const size_t g = beats[i];
    const size_t next = i + 1 < n ? beats[i + 1]
                        : i > 0   ? g + (g - std::min(g, beats[i - 1]))
                                  : g;
    const size_t positions[2] = {g, g + (next - std::min(next, g)) / 2};
    for (size_t p = 0; p < 2; ++p) {
      const auto [from, to] = onset_frames(positions[p], envelope_lead, frames);
      for (size_t r = 0; r < kEvidenceRegisters; ++r) {
        float peak = 0.0f;
        for (size_t t = from; t < to; ++t) {
          peak = std::max(peak, band_flux(mel_db, registers[r][0], registers[r][1], t));
        }
        e.onsets.at(i, 2 * r + p) = std::log1p(peak);
      }
    }

    // The pitch height of the beat's strongest onset frame.
    const auto [from, to] = onset_frames(g, envelope_lead, frames);
    size_t strongest = to;
    float strongest_flux = 0.0f;
    for (size_t t = from; t < to; ++t) {
      const float flux = band_flux(mel_db, 0, bands, t);
      if (flux > strongest_flux) {
        strongest_flux = flux;
        strongest = t;
      }
    }
    if (strongest < to) {
      double weight = 0.0, height = 0.0;
      for (size_t b = 0; b < bands; ++b) {
        const float w =
            std::max(0.0f, mel_db.at(b, strongest) - mel_db.at(b, strongest - 1));
        weight += w;
        height += static_cast<double>(w) * pitch[b];
      }
      if (weight > 0.0) e.lowness[i] = static_cast<float>(-height / weight);
    }

    // The beat's frames, in mel frames; a beat past the end reads the last.
    if (frames > 0) {
      const size_t first = std::min(g >= envelope_lead ? g - envelope_lead : 0,
                                    frames - 1);
      const size_t last = std::clamp(
          next >= envelope_lead ? next - envelope_lead : 0, first + 1, frames);
      for (size_t b = harmony_first; b < harmony_last; ++b) {
        float sum = 0.0f;
        for (size_t t = first; t < last; ++t) sum += mel_db.at(b, t);
        e.spectra.at(i, b - harmony_first) = sum / static_cast<float>(last - first);
      }
    }
  }
  return e;
}

std::vector<float> bar_novelty(const BeatEvidence& evidence, size_t bar_beats) {
  const size_t n = evidence.beats();
  const size_t bands = evidence.spectra.cols;
  std::vector<float> novelty(n, std::numeric_limits<float>::quiet_NaN());
  if (bar_beats == 0 || bands == 0 || bar_beats > n / 2) return novelty;
  // Running sums of each band over beats make every bar mean O(bands).
  Matrix<double> prefix = Matrix<double>::zeros(n + 1, bands);
  for (size_t i = 0; i < n; ++i) {
    for (size_t b = 0; b < bands; ++b) {
      prefix.at(i + 1, b) = prefix.at(i, b) + evidence.spectra.at(i, b);
    }
  }
  const double width = static_cast<double>(bar_beats);
  for (size_t i = bar_beats; i + bar_beats <= n; ++i) {
    double squares = 0.0;
    for (size_t b = 0; b < bands; ++b) {
      const double after = prefix.at(i + bar_beats, b) - prefix.at(i, b);
      const double before = prefix.at(i, b) - prefix.at(i - bar_beats, b);
      const double d = (after - before) / width;
      squares += d * d;
    }
    novelty[i] = static_cast<float>(std::sqrt(squares / static_cast<double>(bands)));
  }
  return novelty;
}

}  // namespace kivolt
