// Perceived energy of a track from its loudness, brightness, onset rate and
// spectral width.
//
// Thread safety: pure function.
#pragma once

namespace kivolt {

// A logistic score in (0, 1): mean frame RMS (full scale), mean centroid and
// bandwidth (Hz) and onsets per second.
float energy_score(float rms_mean, float centroid_mean, float onset_density,
                   float bandwidth_mean);

}  // namespace kivolt
