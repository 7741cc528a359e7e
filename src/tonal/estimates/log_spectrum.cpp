#include "tonal/estimates/log_spectrum.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/audio/resample.h"
#include "core/cqt/vqt.h"
#include "util/worker_pool.h"

namespace kivolt {
namespace {

// A band is read from a halved signal only while it lies below this share
// of the signal's rate, inside the half-band decimator's pass band.
constexpr double kUsableShareOfRate = 0.4;
// An octave whose top band lies above this share of the full rate (close to
// the Nyquist frequency) is left empty.
constexpr double kHighestShareOfRate = 0.45;
// Shorter signals are not halved again: their transform would hold no frame.
constexpr size_t kShortestHalvedSignal = 64;
struct OctaveInput {
  size_t halvings = 0;  // the octave is read at sr / 2^halvings
  bool usable = false;  // false when sr is too low for the octave
  size_t stretch = 1;   // frames of the spectrum per frame of the octave
};

// How many of the spectrum's frames one frame of an octave may span: a
// power of two that lets two of the octave's hops cover its longest kernel
// (`kernel` samples at the octave's rate, for a hop of `hop` there), so
// that its transform is not sized by the kernel. Low octaves resolve
// semitones only over kernels far longer than a frame, so sampling them
// more often would only repeat the same values.
size_t stretch_for(double kernel, size_t hop) {
  size_t stretch = 1;
  while (2.0 * static_cast<double>(hop * stretch) < kernel) stretch *= 2;
  return stretch;
}

}  // namespace

Result<std::span<const float>> SignalHalvings::halved(size_t times) {
  while (halvings_.size() < times) {
    const std::span<const float> current =
        halvings_.empty() ? y_ : std::span<const float>(halvings_.back());
    KV_ASSIGN_OR_RETURN(std::vector<float> next, resample(current, 2, 1));
    halvings_.push_back(std::move(next));
  }
  return times == 0 ? y_ : std::span<const float>(halvings_[times - 1]);
}

double log_spectrum_band_hz(const LogSpectrumLayout& layout, double band) {
  const double per_semitone = static_cast<double>(layout.bands_per_semitone);
  const double centre = (per_semitone - 1.0) / 2.0;
  const double midi = layout.lowest_note + layout.tuning +
                      (band - centre) / per_semitone;
  return 440.0 * std::exp2((midi - 69.0) / 12.0);
}

Result<LogSpectrum> log_spectrum(SignalHalvings& signal,
                                 const LogSpectrumLayout& layout, size_t hop,
                                 double start_sec, double seconds) {
  const size_t per_octave = 12 * layout.bands_per_semitone;
  const double sr = signal.sr();
  std::vector<OctaveInput> inputs(layout.octaves);
  for (size_t o = 0; o < layout.octaves; ++o) {
    const double top_hz =
        log_spectrum_band_hz(layout, static_cast<double>((o + 1) * per_octave));
    size_t times = 0;
    while ((hop >> (times + 1)) << (times + 1) == hop &&
           top_hz < kUsableShareOfRate * sr / std::exp2(times + 1.0)) {
      ++times;
    }
    inputs[o] = {times, top_hz < kHighestShareOfRate * sr};
  }
  // Halve in order on this thread; the transforms then only read.
  std::vector<std::span<const float>> excerpts(layout.octaves);
  for (size_t o = 0; o < layout.octaves; ++o) {
    size_t times = inputs[o].halvings;
    KV_ASSIGN_OR_RETURN(std::span<const float> s, signal.halved(times));
    while (times > 0 && s.size() < kShortestHalvedSignal) {
      KV_ASSIGN_OR_RETURN(s, signal.halved(--times));
    }
    inputs[o].halvings = times;
    const double rate = sr / std::exp2(static_cast<double>(times));
    const double q = layout.filter_scale /
                     (std::exp2(1.0 / static_cast<double>(per_octave)) - 1.0);
    inputs[o].stretch = stretch_for(
        q * rate /
            log_spectrum_band_hz(layout, static_cast<double>(o * per_octave)),
        hop >> times);
    const size_t first = std::min(
        s.size(), static_cast<size_t>(std::max(0.0, start_sec) * rate));
    const size_t wanted = std::max<size_t>(
        1, static_cast<size_t>(std::max(0.0, seconds) * rate));
    excerpts[o] = s.subspan(first, std::min(s.size() - first, wanted));
  }

  auto responses = parallel_map(
      layout.octaves, [&](size_t o) -> Result<Matrix<float>> {
        const OctaveInput& in = inputs[o];
        if (!in.usable || excerpts[o].empty()) return Matrix<float>{};
        // The transform sees the halved signal as if at sr, so every band
        // is named at its frequency times the halving factor.
        const double factor = std::exp2(static_cast<double>(in.halvings));
        const float fmin = static_cast<float>(
            log_spectrum_band_hz(layout, static_cast<double>(o * per_octave)) *
            factor);
        return pseudo_cqt(excerpts[o], signal.sr(),
                          (hop >> in.halvings) * in.stretch, fmin, per_octave,
                          per_octave, layout.filter_scale);
      });

  size_t frames = std::numeric_limits<size_t>::max();
  for (size_t o = 0; o < layout.octaves; ++o) {
    if (!inputs[o].usable || excerpts[o].empty()) continue;
    if (!responses[o].ok()) return std::move(responses[o]).failure();
    frames =
        std::min(frames, responses[o].value().cols * inputs[o].stretch);
  }
  // Without any usable octave the frames still cover the excerpt, empty.
  if (frames == std::numeric_limits<size_t>::max()) frames = 0;
  LogSpectrum out;
  out.frame_seconds = static_cast<double>(hop) / sr;
  out.magnitude = Matrix<float>::zeros(per_octave * layout.octaves, frames);
  for (size_t o = 0; o < layout.octaves; ++o) {
    if (!inputs[o].usable || excerpts[o].empty()) continue;
    const MatrixView<float> r = responses[o].value().view();
    const size_t stretch = inputs[o].stretch;
    for (size_t b = 0; b < per_octave; ++b) {
      const auto from = r.row(b);
      auto to = out.magnitude.row(o * per_octave + b);
      // Each frame takes the octave's frame centred nearest to it.
      for (size_t t = 0; t < frames; ++t) {
        to[t] = from[std::min(from.size() - 1, (t + stretch / 2) / stretch)];
      }
    }
  }
  return out;
}

}  // namespace kivolt
