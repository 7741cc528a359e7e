// The tempo class: a tempo folded into one octave above 60 BPM, read on a
// log scale from 0 (60 BPM) towards 1 (180 BPM).
//
// Thread safety: pure function.
#pragma once

#include <cmath>

namespace kivolt {

// log2 of the tempo folded into [60, 180) BPM, over log2(3); 0 for a tempo
// that is not finite and positive.
inline float tempo_class(float bpm) {
  constexpr float kSlowestClassBpm = 60.0f;
  constexpr float kFastestClassBpm = 180.0f;
  constexpr float kLog2Of3 = 1.5849625f;
  if (!std::isfinite(bpm) || !(bpm > 0.0f)) return 0.0f;
  while (bpm < kSlowestClassBpm) bpm *= 2.0f;
  while (bpm >= kFastestClassBpm) bpm /= 2.0f;
  return std::log2(bpm / kSlowestClassBpm) / kLog2Of3;
}

}  // namespace kivolt
