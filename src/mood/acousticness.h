// How acoustic a track sounds: smooth (tonal rather than noisy), dark and
// sparse in onsets.
//
// Thread safety: pure function.
#pragma once

namespace kivolt {

// A likelihood in [0, 1] from mean spectral flatness, mean rolloff and
// centroid (Hz) and onsets per second.
float acousticness_score(float flatness_mean, float rolloff_mean,
                         float onset_density, float centroid_mean);

}  // namespace kivolt
