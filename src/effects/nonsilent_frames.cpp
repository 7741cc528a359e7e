/*
 * Computes the framewise RMS of y through rms and takes the loudest frame as the reference. It
 * then flags each frame at or above reference × 10^(−top_db/20); with top_db 60, that threshold is
 * a thousandth of the peak.
 */
#include "effects/nonsilent_frames.h"

#include <cmath>

#include "feature/spectral.h"

namespace kivolt::effects {

Result<FrameLoudness> nonsilent_frames(std::span<const float> y,
                                       size_t frame_length, size_t hop_length,
                                       float top_db) {
  KV_ASSIGN_OR_RETURN(const Matrix<float> energy,
                      rms(y, std::nullopt, frame_length, hop_length));
  const std::vector<float>& r = energy.data;
  float ref = 0.0f;
  for (float v : r) {
    if (v > ref) ref = v;  // a NaN never replaces the running maximum
  }
  FrameLoudness frames;
  frames.loud.assign(r.size(), 0);
  // A reference of 0 would give a threshold of 0 that every frame passes, so such a signal returns
  // all flags 0 with all_silent set.
  frames.all_silent = r.empty() || !(ref > 0.0f);
  if (frames.all_silent) return frames;
  const float threshold = ref * std::pow(10.0f, -top_db / 20.0f);
  for (size_t k = 0; k < r.size(); ++k) frames.loud[k] = r[k] >= threshold ? 1 : 0;
  return frames;
}

}  // namespace kivolt::effects
