#include "analyze/pipeline.h"

#include <algorithm>
#include <cmath>

#include "analyze/analysis_cache.h"
#include "analyze/engine_constants.h"
#include "analyze/frame_analysis.h"
#include "analyze/stage.h"
#include "analyze/summaries.h"
#include "beat/beat_track.h"
#include "core/audio/load.h"
#include "core/spectrum.h"
#include "onset/onset_strength.h"
#include "onset/onset_detect.h"
#include "perceptual/loudness.h"
#include "util/dense.h"

namespace kivolt {
namespace {

float mean_of(std::span<const float> v) {
  float sum = 0.0f;
  for (float x : v) sum += x;
  return sum / static_cast<float>(std::max<size_t>(v.size(), 1));
}

// Mean positive change of the mel dB spectrum between neighbouring frames,
// after three zeros: frames + 2 values.
std::vector<float> onset_envelope(const Matrix<float>& mel_db) {
  std::vector<float> envelope(kEnvelopePad, 0.0f);
  for (size_t t = 1; t < mel_db.cols; ++t) {
    envelope.push_back(spectral_flux(mel_db, t));
  }
  return envelope;
}

std::vector<float> row_means(const Matrix<float>& m) {
  std::vector<float> means(m.rows);
  for (size_t r = 0; r < m.rows; ++r) means[r] = mean_of(m.view().row(r));
  return means;
}

// Mean over frames of each frame's chroma scaled to a maximum of 1.
std::vector<float> chroma_mean(const Matrix<float>& chroma) {
  std::vector<float> sum(chroma.rows, 0.0f);
  for (size_t t = 0; t < chroma.cols; ++t) {
    float peak = 0.0f;
    for (size_t c = 0; c < chroma.rows; ++c) peak = std::max(peak, chroma.at(c, t));
    for (size_t c = 0; c < chroma.rows; ++c) {
      sum[c] += peak > 0.0f ? chroma.at(c, t) / peak : chroma.at(c, t);
    }
  }
  for (float& v : sum) v /= static_cast<float>(chroma.cols);
  return sum;
}

std::vector<uint64_t> as_frames(const std::vector<size_t>& frames) {
  return {frames.begin(), frames.end()};
}

// Largest sample magnitude the analysis takes as it is, 120 dB above full
// scale. The frame power spectra grow as (1024·A)² and overflow float32 once
// A passes about 1.7e16 (a float WAV holding 1e20, say), and every summary
// downstream turns into inf or NaN; at 1e6 each sum stays below 1e30.
constexpr float kMaxAnalysisAmplitude = 1e6f;

// y, or a copy limited to ±kMaxAnalysisAmplitude when it goes beyond: a
// signal that loud is read as clipped there, so its record stays finite.
std::span<const float> limit_amplitude(std::span<const float> y,
                                       std::vector<float>& storage) {
  const bool within = std::all_of(y.begin(), y.end(), [](float v) {
    return std::fabs(v) <= kMaxAnalysisAmplitude;
  });
  if (within) return y;
  storage.assign(y.begin(), y.end());
  for (float& v : storage) {
    v = std::clamp(v, -kMaxAnalysisAmplitude, kMaxAnalysisAmplitude);
  }
  return storage;
}

}  // namespace

Result<TrackAnalysis> analyze_signal_inner(std::span<const float> y,
                                           uint32_t sr, bool extended,
                                           const AnalysisConfig& config,
                                           float zero_crossing_rate) {
  const bool aggression = config.needs_aggression();
  KV_TRY(config.check_model_embedding_versions());
  const std::shared_ptr<const AnalysisCache> cache = analysis_cache(sr);
  FrameCurves curves = analyze_frames(y, *cache, extended, aggression);
  const size_t n = curves.frames;
  const Matrix<float> mel_db =
      power_to_db(curves.mel_power, true, kMelDbReference, kMelDbAmin,
                  kMelDbRange);

  TrackAnalysis r;
  r.duration_sec = static_cast<float>(y.size()) / static_cast<float>(sr);
  const std::vector<float> envelope = onset_envelope(mel_db);
  KV_ASSIGN_OR_RETURN(
      const BeatTrackResult beats,
      beat_track_detailed(std::nullopt, envelope, sr, kAnalysisHop, true,
                          kStartBpm, kBeatTightness, config.bpm_min, config.bpm_max));
  r.bpm = beats.bpm;
  r.bpm_raw = beats.bpm_raw;
  r.bpm_candidates = beats.bpm_candidates;
  r.beats = as_frames(beats.beats);
  KV_ASSIGN_OR_RETURN(const std::vector<size_t> onsets,
                      onset_detect(std::nullopt, envelope, sr, kAnalysisHop,
                                   false, kOnsetDelta, 0));
  r.onset_frames = as_frames(onsets);

  r.loudness_lufs = loudness_lufs(y, sr);

  if (extended) {
    r.mfcc_mean = row_means(matmul(cache->dct, mel_db));
    r.chroma_mean = chroma_mean(curves.chroma);
    std::vector<float> contrast(curves.contrast_sum.begin(),
                                curves.contrast_sum.end());
    for (float& v : contrast) v /= static_cast<float>(n);
    r.spectral_contrast_mean = std::move(contrast);
    r.spectral_bandwidth_mean = mean_of(curves.bandwidth);
    r.spectral_rolloff_mean = mean_of(curves.rolloff);
    r.spectral_flatness_mean = mean_of(curves.flatness);
  }

  r.rms_mean = mean_of(curves.rms);
  r.rms_max = *std::max_element(curves.rms.begin(), curves.rms.end());
  r.dynamic_range_db = dynamic_range_db(curves.rms);
  r.spectral_centroid_mean = mean_of(curves.centroid);
  r.zero_crossing_rate = zero_crossing_rate;
  r.onset_density = static_cast<float>(r.onset_frames.size()) / r.duration_sec;
  r.bpm_confidence = bpm_confidence(
      beats.bpm_candidates.empty() ? 0.0f : beats.bpm_candidates[0].second,
      r.bpm, r.beats.size(), r.duration_sec, r.onset_density);

  StageContext context{y, sr, config, *cache, curves, mel_db, envelope, r};
  KV_TRY(run_descriptor_stages(context, extended));
  return r;
}

Result<TrackAnalysis> analyze_signal(std::span<const float> y, uint32_t sr,
                                     const AnalysisConfig& config) {
  KV_TRY(config.validate_features());
  if (sr == 0) {
    return KivoltError::invalid_parameter(
        "sr", "sample rate must be greater than zero");
  }
  if (y.empty()) {
    return KivoltError::invalid_audio("signal must contain at least one sample");
  }
  KV_ASSIGN_OR_RETURN(const float zcr, validated_zero_crossing_rate(y));
  std::vector<float> limited;
  return analyze_signal_inner(limit_amplitude(y, limited), sr,
                              config.needs_extended(), config, zcr);
}

Result<TrackAnalysis> analyze_file(const std::string& path, uint32_t sr,
                                   const AnalysisConfig& config) {
  KV_TRY(config.validate_features());
  KV_ASSIGN_OR_RETURN(LoadedSignal loaded,
                      load_with_tags(path, sr, true, 0.0f, 0.0f,
                                     config.wants(Feature::kTags)));
  KV_ASSIGN_OR_RETURN(TrackAnalysis r,
                      analyze_signal(loaded.samples, loaded.sample_rate, config));
  r.tags = std::move(loaded.tags);
  return r;
}

}  // namespace kivolt
