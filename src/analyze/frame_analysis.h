// The per-frame spectral analysis of the analysis engine: every centred
// 2048-sample frame at hop 512 gives its mel powers, centroid and RMS, and
// with the extended analysis its chroma, pitch-class profile, spread,
// rolloff, flatness, contrast and dissonance; with aggression requested, the
// frame quantities the aggression evidence needs.
//
// Thread safety: pure. Signals of 15872 samples or more are analysed on the
// worker pool; results are gathered in frame order either way, so they do
// not depend on scheduling.
#pragma once

#include <array>
#include <span>
#include <vector>

#include "analyze/analysis_cache.h"
#include "util/matrix.h"

namespace kivolt {

struct FrameCurves {
  size_t frames = 0;
  Matrix<float> mel_power;  // 128 x frames
  std::vector<float> centroid;
  std::vector<float> rms;
  // Extended analysis only (else empty).
  std::vector<float> bandwidth;
  std::vector<float> rolloff;
  std::vector<float> flatness;
  Matrix<float> chroma;               // 12 x frames
  Matrix<float> pitch_class_profile;  // 12 x frames, when asked for
  std::array<float, kContrastBands + 1> contrast_sum{};
  float dissonance_sum = 0.0f;
  std::vector<float> dissonance;
  // Aggression requested only (else empty).
  std::vector<float> crest_factor_db;
  std::vector<float> high_band_ratio;
  std::vector<float> high_band_flatness;
  std::vector<float> high_band_power;
  std::vector<float> peak_concentration;
};

// What the frame analysis computes beyond mel powers, centroid and RMS.
struct FrameContent {
  bool extended = false;
  // The pitch-class profile, which only chord recognition reads (extended
  // analysis only).
  bool pitch_classes = false;
  bool aggression = false;
};

// Analyses the frames of y: floor(len / 512) + 1 centred frames.
FrameCurves analyze_frames(std::span<const float> y, const AnalysisCache& cache,
                           const FrameContent& content);

}  // namespace kivolt
