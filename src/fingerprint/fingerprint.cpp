#include "fingerprint/fingerprint.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <optional>

#include "core/audio/resample.h"
#include "core/fft.h"
#include "dsp/windows.h"
#include "util/worker_pool.h"

namespace kivolt::fingerprint {
namespace {

// The Haitsma-Kalker band layout: 33 logarithmically spaced bands between
// 300 and 2000 Hz give the 32 neighbouring-band differences of one word.
constexpr size_t kBandCount = 33;
constexpr float kLowestBandHz = 300.0f;
constexpr float kHighestBandHz = 2000.0f;
constexpr size_t kBinCount = kFrameLength / 2 + 1;
// 5.383301 Hz, exact in float32.
constexpr float kBinWidthHz =
    static_cast<float>(kSampleRate) / static_cast<float>(kFrameLength);

// Added to every band energy before the logarithm so that a silent band has
// a finite energy, ln(1e-10).
constexpr float kEnergyFloor = 1e-10f;

// Symmetric Hann: a silent frame edge on both sides of the frame.
constexpr float kHannCoefficients[] = {0.5f, 0.5f};

using BandEnergies = std::array<float, kBandCount>;

// FFT bins [lo, hi) of one band.
struct BandBins {
  size_t lo;
  size_t hi;
};

// Neighbouring bands overlap by a bin, since the lower edge is rounded down
// and the upper edge up; every band keeps at least one bin.
std::array<BandBins, kBandCount> band_table() {
  const float ratio = std::pow(kHighestBandHz / kLowestBandHz,
                               1.0f / static_cast<float>(kBandCount));
  const auto edge = [ratio](size_t b) {
    return kLowestBandHz * std::pow(ratio, static_cast<float>(b)) /
           kBinWidthHz;
  };
  std::array<BandBins, kBandCount> bands;
  for (size_t b = 0; b < kBandCount; ++b) {
    const size_t lo =
        std::min(static_cast<size_t>(std::floor(edge(b))), kBinCount - 1);
    const auto upper = static_cast<size_t>(std::ceil(edge(b + 1)));
    bands[b] = {lo, upper > lo ? std::min(upper, kBinCount) : lo + 1};
  }
  return bands;
}

// Transform buffers reused by the frames of one task.
struct FrameScratch {
  FftVector<float> frame = FftVector<float>(kFrameLength);
  FftVector<std::complex<float>> spectrum =
      FftVector<std::complex<float>>(kBinCount);
};

// Natural-log band energies of frame `f`, or nothing when the FFT fails.
std::optional<BandEnergies> frame_energies(
    std::span<const float> samples, size_t f, std::span<const float> window,
    const std::array<BandBins, kBandCount>& bands, FrameScratch& scratch) {
  FftVector<float>& frame = scratch.frame;
  FftVector<std::complex<float>>& spectrum = scratch.spectrum;
  const float* start = samples.data() + f * kHop;
  for (size_t i = 0; i < kFrameLength; ++i) frame[i] = start[i] * window[i];
  if (!rfft(frame, spectrum).ok()) return std::nullopt;
  BandEnergies energies;
  for (size_t b = 0; b < kBandCount; ++b) {
    float power = 0.0f;
    for (size_t k = bands[b].lo; k < bands[b].hi; ++k) {
      power += std::norm(spectrum[k]);
    }
    energies[b] = std::log(power + kEnergyFloor);
  }
  return energies;
}

// Bit k is set when the difference of bands k and k + 1 grew from `before` to
// `after`; a NaN on either side compares false and leaves the bit clear.
uint32_t sub_fingerprint(const BandEnergies& before,
                         const BandEnergies& after) {
  uint32_t word = 0;
  for (size_t k = 0; k + 1 < kBandCount; ++k) {
    const float was = before[k] - before[k + 1];
    const float is = after[k] - after[k + 1];
    if (is > was) word |= uint32_t{1} << k;
  }
  return word;
}

}  // namespace

Fingerprint compute_at_sample_rate(std::span<const float> samples) {
  if (samples.size() < kMinSamples) return {};
  const size_t n_frames = (samples.size() - kFrameLength) / kHop + 1;

  const std::vector<float> window =
      general_cosine(kFrameLength, kHannCoefficients, /*periodic=*/false);
  const std::array<BandBins, kBandCount> bands = band_table();
  std::vector<std::optional<BandEnergies>> energies(n_frames);
  parallel_for(n_frames, [&](size_t begin, size_t end) {
    FrameScratch scratch;
    for (size_t f = begin; f < end; ++f) {
      energies[f] = frame_energies(samples, f, window, bands, scratch);
    }
  });
  if (std::any_of(energies.begin(), energies.end(),
                  [](const auto& e) { return !e.has_value(); })) {
    return {};
  }

  Fingerprint words(n_frames - 1);
  for (size_t j = 0; j + 1 < n_frames; ++j) {
    words[j] = sub_fingerprint(*energies[j], *energies[j + 1]);
  }
  return words;
}

Fingerprint compute(std::span<const float> signal, uint32_t sample_rate) {
  const Result<std::vector<float>> resampled =
      resample(signal, sample_rate, kSampleRate);
  return resampled.ok() ? compute_at_sample_rate(resampled.value())
                        : Fingerprint{};
}

}  // namespace kivolt::fingerprint
