// Structure analysis of a track: an energy curve on a half-second grid,
// sections found by a self-similarity novelty curve, the end of the intro,
// the start of the outro and an overall energy level.
//
// Thread safety: pure function.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "util/matrix.h"

namespace kivolt {

// A section of the track and its mean window energy.
struct SegmentEvent {
  float start_sec = 0.0f;
  float end_sec = 0.0f;
  float energy = 0.0f;
};

// The per-frame curves (hop 512, n frames) structure analysis reads.
struct StructureInputs {
  std::span<const float> rms;        // n values; n is taken from here
  std::span<const float> centroid;   // n values
  std::span<const float> bandwidth;  // n values, or empty when not computed
  MatrixView<float> mel_db;          // 128 x n
  MatrixView<float> dct;             // 13 x 128
  std::span<const uint64_t> onset_frames;
  float fps;  // frames per second, sr / 512
  float duration_sec;
};

struct StructureResult {
  std::vector<float> energy_curve;  // one value in [0, 1] per window
  std::vector<SegmentEvent> segments;  // in time order, 0 to the duration
  float hop_sec = 0.0f;                // between window starts
  float intro_end_sec = 0.0f;
  float outro_start_sec = 0.0f;
  uint8_t energy_level = 1;  // 1 ... 10
};

StructureResult analyze_structure(const StructureInputs& in);

}  // namespace kivolt
