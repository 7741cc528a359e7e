/*
 * Takes a Hann-windowed Fourier tempogram of the onset envelope at a hop of one frame. For each
 * metre it then sums, over the bins, each bin's magnitude times the magnitude read at that bin's
 * tempo divided by the metre, so a row grows where energy at a beat tempo comes with energy at the
 * bar tempo. metre_readings works out once per metre where each bin reads, and each column is
 * finally scaled to a maximum of 1.
 */
#include "rhythm/metrogram.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

#include "core/fft.h"
#include "dsp/windows.h"
#include "onset/envelope_source.h"
#include "util/size_limit.h"

namespace kivolt {
namespace {

// Where the spectrum is read for one bin at one metre: between bins a and b
// at fraction u (b == a: bin a alone); a negative a skips the bin.
struct Reading {
  ptrdiff_t a;
  size_t b;
  float u;
};

// The bin readings of metre `metre` for bins 1 ... K, from the bin tempi.
std::vector<Reading> metre_readings(const std::vector<float>& tempi,
                                    size_t metre) {
  // Only bins 1 ... top get readings; bin 0 is never a source bin.
  const size_t top = tempi.size() - 1;
  const float ratio = 1.0f / static_cast<float>(metre);
  std::vector<Reading> readings;
  for (size_t q = 1; q <= top; ++q) {
    const float t = tempi[q] * ratio;
    // A tempo that is not positive, such as bin 0's, is skipped.
    if (!(t > 0.0f)) {
      readings.push_back({-1, 0, 0.0f});
      continue;
    }
    // a is the last bin whose tempo is at most t. Example: bins at tempi 0, 1, 2, 3, 4 and metre 2
    // give t = 1.5 at q = 3, so a = 1, b = 2 and u = 0.5.
    const size_t a = static_cast<size_t>(
        std::upper_bound(tempi.begin(), tempi.end(), t) - tempi.begin() - 1);
    const size_t b = std::min(top, a + 1);
    // At the top bin, b equals a and the bin is read alone.
    if (a < b && tempi[b] > tempi[a]) {
      const float u = std::clamp((t - tempi[a]) / (tempi[b] - tempi[a]), 0.0f, 1.0f);
      readings.push_back({static_cast<ptrdiff_t>(a), b, u});
    } else {
      readings.push_back({static_cast<ptrdiff_t>(a), a, 0.0f});
    }
  }
  return readings;
}

}  // namespace

Result<Matrix<float>> metrogram(
    std::optional<std::span<const float>> y,
    std::optional<std::span<const float>> onset_envelope, uint32_t sr,
    size_t hop_length, size_t win_length) {
  KV_ASSIGN_OR_RETURN(
      const std::vector<float> envelope,
      envelope_or_onset_strength(y, onset_envelope, sr, hop_length,
                                 "provide y or onset_envelope"));
  if (win_length == 0) {
    return KivoltError::invalid_parameter("win_length", "must be > 0");
  }
  if (envelope.size() < win_length) {
    return KivoltError::insufficient_data(win_length, envelope.size());
  }
  // One column per window start.
  const size_t columns = envelope.size() - win_length + 1;
  // A real FFT of win_length samples has win_length / 2 + 1 bins.
  const size_t top = win_length / 2;
  KV_TRY(checked_count("win_length", {top + 1, columns}, sizeof(float)));
  KV_ASSIGN_OR_RETURN(const std::vector<float> window,
                      get_window(NamedWindow{"hann"}, win_length));

  // Magnitudes of the Fourier tempogram, bins x columns.
  Matrix<float> magnitude = Matrix<float>::zeros(top + 1, columns);
  FftVector<float> frame(win_length);
  FftVector<std::complex<float>> spectrum(top + 1);
  for (size_t f = 0; f < columns; ++f) {
    for (size_t i = 0; i < win_length; ++i) {
      frame[i] = envelope[f + i] * window[i];
    }
    KV_TRY(rfft(frame, spectrum));
    for (size_t k = 0; k <= top; ++k) {
      magnitude.at(k, f) = std::hypot(spectrum[k].real(), spectrum[k].imag());
    }
  }

  std::vector<float> tempi(top + 1);
  for (size_t k = 0; k <= top; ++k) {
    // The tempo of bin k in BPM is k cycles per window of win_length frames, each frame being
    // hop_length / sr seconds long. Example: sr 22050, hop 512 and win_length 384 put bin 1 at
    // about 6.73 BPM.
    tempi[k] = static_cast<float>(k) * static_cast<float>(sr) * 60.0f /
               (static_cast<float>(win_length) * static_cast<float>(hop_length));
  }
  Matrix<float> out = Matrix<float>::zeros(kMetrogramRows, columns);
  for (size_t row = 0; row < kMetrogramRows; ++row) {
    const std::vector<Reading> readings =
        metre_readings(tempi, row + kMetrogramFirstMetre);
    for (size_t f = 0; f < columns; ++f) {
      float sum = 0.0f;
      for (size_t q = 1; q <= top; ++q) {
        const Reading& r = readings[q - 1];
        if (r.a < 0) continue;
        const float at_a = magnitude.at(static_cast<size_t>(r.a), f);
        const float value =
            r.b == static_cast<size_t>(r.a)
                ? at_a
                : (1.0f - r.u) * at_a + r.u * magnitude.at(r.b, f);
        // The product is large only when the beat tempo and the bar tempo both carry energy.
        sum += value * magnitude.at(q, f);
      }
      out.at(row, f) = sum;
    }
  }
  for (size_t f = 0; f < columns; ++f) {
    float peak = 0.0f;
    for (size_t row = 0; row < kMetrogramRows; ++row) {
      peak = std::max(peak, out.at(row, f));
    }
    // A column whose peak is not positive, as in a silent window, stays as it is rather than being
    // divided by 0.
    if (!(peak > 0.0f)) continue;
    for (size_t row = 0; row < kMetrogramRows; ++row) out.at(row, f) /= peak;
  }
  return out;
}

}  // namespace kivolt
