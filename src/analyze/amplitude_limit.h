// The loudest samples the analysis takes as they are: a signal beyond them
// is read as clipped there, so that its record stays finite.
//
// Thread safety: pure function.
#pragma once

#include <algorithm>
#include <span>
#include <vector>

namespace kivolt {

// Largest sample magnitude the analysis takes as it is, 120 dB above full
// scale. The frame power spectra grow as (1024·A)² and overflow float32 once
// A passes about 1.7e16 (a float WAV holding 1e20, say), and every summary
// downstream turns into inf or NaN; at 1e6 each sum stays below 1e30.
inline constexpr float kMaxAnalysisAmplitude = 1e6f;

// v limited to ±kMaxAnalysisAmplitude; NaN stays NaN.
inline float limited_amplitude(float v) {
  return std::clamp(v, -kMaxAnalysisAmplitude, kMaxAnalysisAmplitude);
}

// y, or a copy in `storage` limited to ±kMaxAnalysisAmplitude when it goes
// beyond. Run after the finiteness check: NaN stays NaN.
std::span<const float> limit_amplitude(std::span<const float> y,
                                       std::vector<float>& storage);

}  // namespace kivolt
