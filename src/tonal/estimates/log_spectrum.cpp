#include "tonal/estimates/log_spectrum.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "core/audio/resample.h"
#include "core/cqt/vqt.h"
#include "util/worker_pool.h"

namespace kivolt {
namespace {

constexpr size_t kBandsPerOctave = 12 * kBandsPerSemitone;
constexpr size_t kBands = kBandsPerOctave * kLogSpectrumOctaves;
// About 46 ms between frames: finer than any beat, coarse enough that the
// transforms stay cheap.
constexpr double kFrameSeconds = 0.046;
// A band is read from a signal only while it lies below this share of the
// signal's rate, inside the half-band decimator's pass band.
constexpr double kUsableShareOfRate = 0.4;
// Shorter signals are not halved again: their transform would hold no frame.
constexpr size_t kShortestHalvedSignal = 64;
// An octave whose top band lies above this share of the full rate (close to
// the Nyquist frequency) is left empty.
constexpr double kHighestShareOfRate = 0.45;

struct OctaveInput {
  size_t signal = 0;    // index into the decimated signals (0: y itself)
  size_t halvings = 0;  // the signal's rate is sr / 2^halvings
  size_t hop = 0;
  bool usable = false;  // false when sr is too low for the octave
};

}  // namespace

float log_spectrum_band_hz(size_t band) {
  const double semitones_from_a4 =
      (static_cast<double>(band) - 1.0) / kBandsPerSemitone +
      kLogSpectrumLowestNote - 69.0;
  return static_cast<float>(440.0 * std::exp2(semitones_from_a4 / 12.0));
}

Result<LogSpectrum> log_spectrum(std::span<const float> y, uint32_t sr) {
  const size_t hop0 = size_t{1} << static_cast<int>(std::max(
      0.0, std::round(std::log2(kFrameSeconds * static_cast<double>(sr)))));

  // From the top octave down, halve the signal while the octave still fits
  // below the usable share of the halved rate.
  std::vector<std::vector<float>> halved;
  std::vector<OctaveInput> inputs(kLogSpectrumOctaves);
  size_t halvings = 0;
  size_t hop = hop0;
  for (size_t o = kLogSpectrumOctaves; o-- > 0;) {
    const double top_hz = log_spectrum_band_hz((o + 1) * kBandsPerOctave - 1);
    auto rate = [&](size_t h) { return sr / std::exp2(static_cast<double>(h)); };
    while (hop % 2 == 0 && top_hz < kUsableShareOfRate * rate(halvings + 1)) {
      const std::span<const float> current =
          halved.empty() ? y : std::span<const float>(halved.back());
      if (current.size() < kShortestHalvedSignal) break;
      KV_ASSIGN_OR_RETURN(std::vector<float> next, resample(current, 2, 1));
      halved.push_back(std::move(next));
      ++halvings;
      hop /= 2;
    }
    inputs[o] = {halved.size(), halvings, hop,
                 top_hz < kHighestShareOfRate * rate(halvings)};
  }

  auto responses = parallel_map(
      kLogSpectrumOctaves, [&](size_t o) -> Result<Matrix<float>> {
        const OctaveInput& in = inputs[o];
        if (!in.usable) return Matrix<float>{};
        const std::span<const float> signal =
            in.signal == 0 ? y : std::span<const float>(halved[in.signal - 1]);
        // The transform sees the halved signal as if at sr, so every band
        // is named at its frequency times the halving factor.
        const float fmin = static_cast<float>(
            log_spectrum_band_hz(o * kBandsPerOctave) *
            std::exp2(static_cast<double>(in.halvings)));
        return pseudo_cqt(signal, sr, in.hop, fmin, kBandsPerOctave,
                          kBandsPerOctave, 1.0f);
      });

  // Without any usable octave the frames still cover the signal, empty.
  size_t frames = std::numeric_limits<size_t>::max();
  for (size_t o = 0; o < kLogSpectrumOctaves; ++o) {
    if (!inputs[o].usable) continue;
    if (!responses[o].ok()) return std::move(responses[o]).failure();
    frames = std::min(frames, responses[o].value().cols);
  }
  if (frames == std::numeric_limits<size_t>::max()) {
    frames = 1 + y.size() / hop0;
  }
  LogSpectrum out;
  out.frame_seconds = static_cast<double>(hop0) / sr;
  out.magnitude = Matrix<float>::zeros(kBands, frames);
  for (size_t o = 0; o < kLogSpectrumOctaves; ++o) {
    if (!inputs[o].usable) continue;
    const MatrixView<float> r = responses[o].value().view();
    for (size_t b = 0; b < kBandsPerOctave; ++b) {
      std::copy_n(r.row(b).begin(), frames,
                  out.magnitude.row(o * kBandsPerOctave + b).begin());
    }
  }
  return out;
}

}  // namespace kivolt
