// The fixed parameters of the analysis engine: every track is framed, tracked
// and summarised with these, whatever its sample rate.
#pragma once

#include <cstddef>

#include "tonal/spectral_peaks.h"

namespace kivolt {

// Framing: centred 2048-sample frames every 512 samples.
inline constexpr size_t kAnalysisFft = 2048;
inline constexpr size_t kAnalysisBins = kAnalysisFft / 2 + 1;
inline constexpr size_t kAnalysisHop = 512;
// Below this many samples the frames are analysed on the calling thread.
inline constexpr size_t kParallelAnalysisSamples = 15872;

// Filter banks and summaries.
inline constexpr size_t kAnalysisMels = 128;
inline constexpr size_t kAnalysisChroma = 12;
inline constexpr size_t kAnalysisMfcc = 13;
inline constexpr size_t kContrastBands = 6;

// Spectral peaks of each frame, for its pitch-class profile and dissonance,
// which count harmonics 1 to 4.
inline constexpr PeakLimits kFramePeakLimits{};
inline constexpr size_t kProfileHarmonics = 4;

// The mel power spectrum in dB, clipped 80 dB below its maximum.
inline constexpr float kMelDbReference = 1.0f;
inline constexpr float kMelDbAmin = 1e-10f;
inline constexpr float kMelDbRange = 80.0f;

// Leading zeros of the onset envelope, aligning it with the centred frames.
inline constexpr size_t kEnvelopePad = 3;

// Beat tracking and onset detection.
inline constexpr float kStartBpm = 120.0f;
inline constexpr float kBeatTightness = 100.0f;
inline constexpr float kOnsetDelta = 0.07f;

// Metre: tempo curves are median-smoothed over 5 intervals; the metrogram
// window spans at most 384 envelope frames.
inline constexpr size_t kTempoCurveSmoothing = 5;
inline constexpr size_t kMetrogramWindow = 384;

// ReplayGain 2 reference loudness.
inline constexpr float kReplayGainReferenceLufs = -18.0f;

}  // namespace kivolt
