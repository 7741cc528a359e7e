// Four mood scores (happy, aggressive, relaxed, sad) from the key, the beats
// and the whole-track summaries: fixed formulas with hand-set weights.
//
// Thread safety: pure function.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>

#include "tonal/key.h"

namespace kivolt {

struct MoodInputs {
  const KeyEstimate* key = nullptr;  // null when no key was estimated
  std::span<const size_t> beats;
  std::optional<float> dissonance;  // [0, 1], when it was measured
  float bpm = 0.0f;
  float rms_mean = 0.0f;
  float spectral_centroid_mean = 0.0f;  // Hz
  float onset_density = 0.0f;           // onsets per second
  float spectral_bandwidth_mean = 0.0f; // Hz, 0 when not measured
  float dynamic_range_db = 0.0f;
};

// [happy, aggressive, relaxed, sad], each in [0, 1].
std::array<float, 4> mood_scores(const MoodInputs& in);

}  // namespace kivolt
