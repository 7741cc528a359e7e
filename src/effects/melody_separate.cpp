#include "effects/melody_separate.h"

#include <algorithm>
#include <cmath>
#include <complex>

#include "core/pitch/pyin.h"
#include "core/spectrum.h"

namespace kivolt::effects {
namespace {

// A harmonic's Gaussian is this many bin widths wide (its σ).
constexpr float kHarmonicWidthBins = 2.0f;

// The soft mask (bins × frames, within [0, 1]) of the harmonics of every
// voiced frame of `pitch` that the spectrum has.
Matrix<float> harmonic_mask(const PyinTrack& pitch, size_t bins, size_t frames,
                            float rate, size_t n_fft, size_t n_harmonics) {
  Matrix<float> mask = Matrix<float>::zeros(bins, frames);
  const float size = static_cast<float>(n_fft);
  const float sigma = kHarmonicWidthBins * rate / size;
  const float nyquist = rate / 2.0f;
  std::vector<float> freq(bins);
  for (size_t k = 0; k < bins; ++k) freq[k] = static_cast<float>(k) * rate / size;
  const size_t tracked = std::min(frames, pitch.f0.size());
  for (size_t t = 0; t < tracked; ++t) {
    const float f0 = pitch.f0[t];
    if (!pitch.voiced[t] || !(f0 > 0.0f)) continue;
    for (size_t h = 1; h <= n_harmonics; ++h) {
      const float fh = static_cast<float>(h) * f0;
      if (fh > nyquist) break;
      for (size_t k = 0; k < bins; ++k) {
        const float z = (freq[k] - fh) / sigma;
        const float w = std::exp(-0.5f * z * z);
        mask.at(k, t) = std::max(mask.at(k, t), w);
      }
    }
  }
  for (float& m : mask.data) m = std::clamp(m, 0.0f, 1.0f);
  return mask;
}

// istft of the spectrum scaled by `gain` per element, as len(y) samples: the
// inverse transform of a centred STFT stops at the last frame's hop, which
// may fall short of the input's end; the rest is zeros. The transform length
// is the forward one's, which the bin count does not tell for an odd n_fft.
Result<std::vector<float>> masked_signal(
    const Matrix<std::complex<float>>& s, const Matrix<float>& mask,
    bool complement, size_t n_fft, size_t hop_length, size_t length) {
  Matrix<std::complex<float>> masked = Matrix<std::complex<float>>::zeros(s.rows, s.cols);
  for (size_t i = 0; i < s.data.size(); ++i) {
    const float gain = complement ? 1.0f - mask.data[i] : mask.data[i];
    masked.data[i] = gain * s.data[i];
  }
  KV_ASSIGN_OR_RETURN(std::vector<float> out,
                      istft_of_length(masked, n_fft, hop_length, std::nullopt,
                                      NamedWindow{"hann"}, true, length));
  out.resize(length, 0.0f);
  return out;
}

}  // namespace

Result<MelodySplit> melody_separate(std::span<const float> y, uint32_t sr,
                                    float fmin, float fmax, size_t n_harmonics,
                                    size_t n_fft, size_t hop_length) {
  KV_ASSIGN_OR_RETURN(const PyinTrack pitch,
                      pyin(y, fmin, fmax, sr, n_fft, hop_length));
  KV_ASSIGN_OR_RETURN(const Matrix<std::complex<float>> s,
                      stft(y, n_fft, hop_length, std::nullopt,
                           NamedWindow{"hann"}, true, PadMode::kZero));
  const Matrix<float> mask = harmonic_mask(pitch, s.rows, s.cols,
                                           static_cast<float>(sr), n_fft,
                                           n_harmonics);
  MelodySplit split;
  KV_ASSIGN_OR_RETURN(
      split.melody,
      masked_signal(s, mask, false, n_fft, hop_length, y.size()));
  KV_ASSIGN_OR_RETURN(
      split.accompaniment,
      masked_signal(s, mask, true, n_fft, hop_length, y.size()));
  return split;
}

}  // namespace kivolt::effects
