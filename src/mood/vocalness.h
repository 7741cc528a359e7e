// The vocalness heuristic: how likely a track holds singing, read from the
// spectral contrast of the vocal bands and the spectral flatness. Learned
// vocalness models replace it when one is configured.
//
// Thread safety: pure function.
#pragma once

#include <span>

namespace kivolt {

// A score in [0, 1] from the mean frame RMS, the 7 mean spectral contrast
// values (bands 2 to 4 are read) and the mean flatness; 0 for near silence.
float vocal_score(float rms_mean, std::span<const float> contrast_mean,
                  float flatness_mean);

}  // namespace kivolt
