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
#include <deque>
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

// One frame's values, before they are stored into the curves.
struct FrameResult {
  std::array<float, kAnalysisMels> mel{};
  std::array<float, kAnalysisChroma> chroma{};
  std::array<float, kAnalysisChroma> pitch_class_profile{};
  float centroid = 0.0f;
  float rms = 0.0f;
  float bandwidth = 0.0f;
  float rolloff = 0.0f;
  float flatness = 0.0f;
  std::array<float, kContrastBands + 1> contrast{};
  float dissonance = 0.0f;
  float crest_factor_db = 0.0f;
  float high_band_ratio = 0.0f;
  float high_band_flatness = 0.0f;
  float high_band_power = 0.0f;
  float peak_concentration = 0.0f;
};

// Results of the frames from frame 0 on, one batch after another.
using FrameBatches = std::deque<std::vector<FrameResult>>;

// Analyses frames first, first + 1, ... into `out` (one result each) of a
// signal of which `window` holds the samples from `window_start` on;
// samples outside the window read as zeros, so a frame must not reach past
// the window's end unless the signal ends there.
void analyze_frame_span(std::span<const float> window, size_t window_start,
                        size_t first, const AnalysisCache& cache,
                        const FrameContent& content,
                        std::span<FrameResult> out);

// Analyses the frames of y: floor(len / 512) + 1 centred frames. The frames
// `analysed` holds, from frame 0 on, are taken as they are.
FrameCurves analyze_frames(std::span<const float> y, const AnalysisCache& cache,
                           const FrameContent& content,
                           const FrameBatches& analysed = {});

}  // namespace kivolt
