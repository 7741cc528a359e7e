/*
 * Builds a mel bank whose band j is a triangle rising from edge j to edge j + 1 and falling to
 * edge j + 2. The n_mels + 2 edges are equally spaced in mel between fmin and the top frequency,
 * then mapped back to Hz.
 */
#include "filters/mel.h"

#include <vector>

#include "core/convert.h"
#include "util/size_limit.h"

namespace kivolt {

float fft_bin_frequency(size_t k, float sr, size_t n_fft) {
  return (static_cast<float>(k) * sr) / static_cast<float>(n_fft);
}

Result<Matrix<float>> mel(float sr, size_t n_fft, size_t n_mels, float fmin,
                          float fmax, bool htk, std::string_view norm) {
  const size_t bins = n_fft / 2 + 1;
  KV_TRY(checked_count("n_fft", {bins}, sizeof(float)));
  KV_TRY(checked_count("n_mels", {n_mels, bins}, sizeof(float)));
  const float top = fmax <= 0.0f ? 0.5f * sr : fmax;
  const float mel_lo = hz_to_mel(fmin, htk);
  const float mel_hi = hz_to_mel(top, htk);
  std::vector<float> edges(n_mels + 2);
  const float steps = static_cast<float>(n_mels + 1);
  for (size_t j = 0; j < edges.size(); ++j) {
    edges[j] = mel_to_hz(
        (static_cast<float>(j) * (mel_hi - mel_lo)) / steps + mel_lo, htk);
  }
  const bool slaney = norm == "slaney";
  Matrix<float> bank = Matrix<float>::zeros(n_mels, bins);
  for (size_t j = 0; j < n_mels; ++j) {
    const float lo = edges[j], centre = edges[j + 1], hi = edges[j + 2];
    // Slaney scaling 2 / (hi - lo) gives each triangle unit area in Hz; a zero-width band keeps
    // scale 1.
    const float scale = slaney && hi - lo > 0.0f ? 2.0f / (hi - lo) : 1.0f;
    for (size_t k = 0; k < bins; ++k) {
      const float f = fft_bin_frequency(k, sr, n_fft);
      float w = 0.0f;
      // The lo < centre and centre < hi tests skip a side of zero width and so avoid dividing by
      // zero; a bin exactly on the centre takes the rising side, weight 1.
      if (lo < centre && lo <= f && f <= centre) {
        w = (f - lo) / (centre - lo);
      } else if (centre < hi && centre < f && f <= hi) {
        w = (hi - f) / (hi - centre);
      }
      bank.at(j, k) = w * scale;
    }
  }
  return bank;
}

}  // namespace kivolt
