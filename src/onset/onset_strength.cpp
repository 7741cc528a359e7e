/*
 * Builds onset strength envelopes from 2048-point frames. Each method reduces two or three
 * consecutive frames to one non-negative value per frame through row_mean, and lay_out places
 * those values after a hop-dependent front pad. The default path takes flux on a dB mel
 * spectrogram. The energy, phase and complex paths work on the complex STFT, the last two also on
 * per-bin phases from atan2. parse_onset_method maps lowercase aliases to a method, and
 * onset_strength_method dispatches on it.
 */
#include "onset/onset_strength.h"

#include <cmath>
#include <complex>

#include "core/spectrum.h"
#include "feature/spectral.h"
#include "util/ascii.h"
#include "util/constants.h"

namespace kivolt {
namespace {

// This is the frame length of every spectrogram here and the basis of the front pad.
constexpr size_t kFftSize = 2048;
constexpr size_t kMelBands = 128;

struct MethodName {
  std::string_view name;
  OnsetMethod method;
};
// Several aliases map to each method. Entries must be lowercase because the input is lowered
// before comparison.
constexpr MethodName kMethodNames[] = {
    {"spectral_flux", OnsetMethod::kSpectralFlux},
    {"spectralflux", OnsetMethod::kSpectralFlux},
    {"flux", OnsetMethod::kSpectralFlux},
    {"energy", OnsetMethod::kEnergy},
    {"rms", OnsetMethod::kEnergy},
    {"phase", OnsetMethod::kPhase},
    {"complex", OnsetMethod::kComplex},
};

size_t front_pad(size_t hop_length) {
  // For example, hop 512 gives 2048 / 1024 = 2 zeros, hop 1024 gives 1, and any hop above 1024
  // gives none. Hop 0 would divide by zero, which is why onset_strength checks it first.
  return 2 * hop_length <= kFftSize ? kFftSize / (2 * hop_length) : 0;
}

Status check_hop(size_t hop_length) {
  if (hop_length == 0) {
    return KivoltError::invalid_parameter("hop_length", "must be > 0");
  }
  return ok_status();
}

// The mean over `rows` rows of term(row), summed in row order.
template <typename Term>
float row_mean(size_t rows, Term term) {
  float sum = 0.0f;
  for (size_t b = 0; b < rows; ++b) sum += term(b);
  return sum / static_cast<float>(rows);
}

// Envelope of `frames` frames whose value at frame t >= first is value(t),
// laid out after the front padding; fewer than first + 1 frames give zeros.
template <typename ValueAt>
std::vector<float> lay_out(size_t frames, size_t first, size_t hop_length,
                           ValueAt value) {
  // The first `first` frames have no predecessor to compare with: 1 for the flux methods, 2 for
  // the phase methods. Too few frames give all zeros, one per frame and unpadded.
  if (frames < first + 1) return std::vector<float>(frames, 0.0f);
  const size_t pad = front_pad(hop_length);
  std::vector<float> envelope(frames + pad, 0.0f);
  // The result holds frames + pad values: pad leading zeros, then zeros up to index pad + first,
  // then the computed values.
  for (size_t t = first; t < frames; ++t) envelope[pad + t] = value(t);
  return envelope;
}

Result<Matrix<std::complex<float>>> onset_stft(std::span<const float> y,
                                               size_t hop_length) {
  // Every STFT method shares this framing: a 2048-sample Hann window with zero padding.
  return stft(y, kFftSize, hop_length, kFftSize, NamedWindow{"hann"}, true,
              PadMode::kZero);
}

Result<std::vector<float>> energy_flux(std::span<const float> y,
                                       size_t hop_length) {
  KV_ASSIGN_OR_RETURN(const Matrix<std::complex<float>> x,
                      onset_stft(y, hop_length));
  return lay_out(x.cols, 1, hop_length, [&](size_t t) {
    return row_mean(x.rows, [&](size_t b) {
      // This is the rise in power (squared magnitude) per bin; falls count as 0.
      return std::max(0.0f, std::norm(x.at(b, t)) - std::norm(x.at(b, t - 1)));
    });
  });
}

Matrix<float> phases(const Matrix<std::complex<float>>& x) {
  Matrix<float> phi = Matrix<float>::zeros(x.rows, x.cols);
  for (size_t i = 0; i < x.data.size(); ++i) {
    // Each phase lies in [-pi, pi], in the same layout as the STFT data.
    phi.data[i] = std::atan2(x.data[i].imag(), x.data[i].real());
  }
  return phi;
}

float magnitude(std::complex<float> c) { return std::hypot(c.real(), c.imag()); }

Result<std::vector<float>> phase_deviation(std::span<const float> y,
                                           size_t hop_length) {
  KV_ASSIGN_OR_RETURN(const Matrix<std::complex<float>> x,
                      onset_stft(y, hop_length));
  const Matrix<float> phi = phases(x);
  return lay_out(x.cols, 2, hop_length, [&](size_t t) {
    return row_mean(x.rows, [&](size_t b) {
      // The second difference of phase over three frames is zero when a bin's phase advances at a
      // constant rate.
      const float d =
          (phi.at(b, t) - 2.0f * phi.at(b, t - 1)) + phi.at(b, t - 2);
      // Wraps d into [-pi, pi): for example, d = 4 becomes 4 - 2pi, about -2.28.
      const float wrapped = d - kTwoPi * std::floor((d + kPi) / kTwoPi);
      // Scaling by the current magnitude keeps quiet bins with noisy phase from dominating.
      return magnitude(x.at(b, t)) * std::fabs(wrapped);
    });
  });
}

Result<std::vector<float>> complex_deviation(std::span<const float> y,
                                             size_t hop_length) {
  KV_ASSIGN_OR_RETURN(const Matrix<std::complex<float>> x,
                      onset_stft(y, hop_length));
  const Matrix<float> phi = phases(x);
  return lay_out(x.cols, 2, hop_length, [&](size_t t) {
    return row_mean(x.rows, [&](size_t b) {
      // Predicts this frame by repeating the previous frame's phase step, keeping the previous
      // magnitude.
      const float theta = 2.0f * phi.at(b, t - 1) - phi.at(b, t - 2);
      const float previous = magnitude(x.at(b, t - 1));
      const std::complex<float> predicted(previous * std::cos(theta),
                                          previous * std::sin(theta));
      // Distance between the actual and predicted complex values, near 0 for a steady sinusoid.
      return magnitude(x.at(b, t) - predicted);
    });
  });
}

}  // namespace

float spectral_flux(const Matrix<float>& db, size_t t) {
  return row_mean(db.rows, [&](size_t b) {
    // t must be at least 1. A fall in dB counts as 0, so only rising energy adds flux.
    return std::max(0.0f, db.at(b, t) - db.at(b, t - 1));
  });
}

std::optional<OnsetMethod> parse_onset_method(std::string_view text) {
  // Matching is exact after ASCII lowering, with no trimming. Unknown names give nullopt.
  const std::string lower = ascii_lower(text);
  for (const MethodName& m : kMethodNames) {
    if (m.name == lower) return m.method;
  }
  return std::nullopt;
}

Result<std::vector<float>> onset_strength(std::span<const float> y,
                                          uint32_t sr, size_t hop_length) {
  // Checked before anything else so that a zero hop never reaches front_pad.
  KV_TRY(check_hop(hop_length));
  const float rate = static_cast<float>(sr);
  // Uses 128 mel bands spanning 0 Hz to half the sample rate.
  KV_ASSIGN_OR_RETURN(
      const Matrix<float> mel_power,
      melspectrogram(y, std::nullopt, rate, kFftSize, hop_length, kMelBands,
                     0.0f, 0.5f * rate, 2.0f));
  // Flux is taken on dB values, so a change counts by its ratio rather than its absolute size.
  const Matrix<float> s = power_to_db(mel_power, true, 1.0f, 1e-10f, 80.0f);
  return lay_out(s.cols, 1, hop_length,
                 [&](size_t t) { return spectral_flux(s, t); });
}

Result<std::vector<float>> onset_strength_method(std::span<const float> y,
                                                 uint32_t sr,
                                                 size_t hop_length,
                                                 OnsetMethod method) {
  switch (method) {
    case OnsetMethod::kSpectralFlux:
      return onset_strength(y, sr, hop_length);
    case OnsetMethod::kEnergy:
      return energy_flux(y, hop_length);
    case OnsetMethod::kPhase:
      return phase_deviation(y, hop_length);
    case OnsetMethod::kComplex:
      return complex_deviation(y, hop_length);
  }
  // Reached only for a value outside the four enumerators, such as one cast from an integer.
  return InternalFault{"unknown onset method"};
}

}  // namespace kivolt
