/*
 * Computes and scores aggression for a 22050 Hz signal. canonical_aggression_evidence rejects
 * empty or invalid audio and limits amplitude. It gets per-frame curves either from a FrameStream
 * that watched the samples during loading or by framing them afresh, then converts mel power to
 * dB. One onset envelope drives beats, onsets and the evidence, and the function fills the
 * whole-track values and summarises them. The file and batch entry points load and stream into the
 * same path, and store_aggression copies a result into a track record.
 */
#include "analyze/aggression_analysis.h"

#include <algorithm>
#include <utility>

#include "analyze/amplitude_limit.h"
#include "analyze/analysis_cache.h"
#include "analyze/engine_constants.h"
#include "analyze/frame_stream.h"
#include "analyze/summaries.h"
#include "beat/beat_track.h"
#include "core/audio/load.h"
#include "core/spectrum.h"
#include "mood/danceability.h"
#include "mood/energy.h"
#include "onset/onset_detect.h"
#include "util/dense.h"
#include "util/worker_pool.h"

namespace kivolt {

// The spans borrow from curves, the envelope and y, so the inputs must not outlive them; the
// whole-track fields stay zero for the caller to fill.
EvidenceInputs evidence_series(const FrameCurves& curves,
                               std::span<const float> onset_envelope,
                               std::span<const float> y, float duration_sec) {
  EvidenceInputs in{};
  in.rms = curves.rms;
  in.crest_db = curves.crest_factor_db;
  in.roughness = curves.dissonance;
  in.hf_ratio = curves.high_band_ratio;
  in.hf_flatness = curves.high_band_flatness;
  in.hf_power = curves.high_band_power;
  in.peak_concentration = curves.peak_concentration;
  in.onset_envelope = onset_envelope;
  in.signal = y;
  in.duration_sec = duration_sec;
  return in;
}

Result<AggressionEvidence> canonical_aggression_evidence(
    std::span<const float> y, FrameStream* streamed) {
  // Rejecting an empty signal also keeps duration, which divides the onset count below, above
  // zero.
  if (y.empty()) {
    return KivoltError::invalid_audio("signal must contain at least one sample");
  }
  KV_TRY(validated_zero_crossing_rate(y));
  std::vector<float> limited;
  y = limit_amplitude(y, limited);
  const std::shared_ptr<const AnalysisCache> cache =
      analysis_cache(kAggressionSampleRate);
  // A stream passed in from the file path has observed the samples during loading, so finish
  // completes it instead of framing the signal again.
  FrameCurves curves =
      streamed != nullptr
          ? streamed->finish(y)
          : analyze_frames(y, *cache, kCanonicalAggressionFrames);
  // mel_power is moved out of curves so the power matrix is not kept alongside its dB form.
  const Matrix<float> mel_db =
      power_to_db(std::exchange(curves.mel_power, {}), true, kMelDbReference,
                  kMelDbAmin, kMelDbRange);
  const std::vector<float> envelope = onset_envelope(mel_db);
  KV_ASSIGN_OR_RETURN(
      const BeatTrackResult beats,
      beat_track_detailed(std::nullopt, envelope, kAggressionSampleRate,
                          kAnalysisHop, true, kStartBpm, kBeatTightness,
                          std::nullopt, std::nullopt));
  // decode_rank_model refuses an artifact whose stored onset delta differs from its own constant,
  // so the delta used here must stay in step with it.
  KV_ASSIGN_OR_RETURN(const std::vector<size_t> onsets,
                      onset_detect(std::nullopt, envelope, kAggressionSampleRate,
                                   kAnalysisHop, false, kOnsetDelta, 0));
  const float duration =
      static_cast<float>(y.size()) / static_cast<float>(kAggressionSampleRate);

  EvidenceInputs in = evidence_series(curves, envelope, y, duration);
  // MFCCs come from the DCT of the dB mel matrix, averaged over frames for each coefficient; only
  // coefficients 0 and 2 are used.
  const std::vector<float> mfcc = row_means(matmul(cache->dct, mel_db));
  in.mfcc0_mean = mfcc[0];
  in.mfcc2_mean = mfcc[2];
  const float frames = static_cast<float>(curves.frames);
  for (size_t b = 0; b < in.band_spread_mean.size(); ++b) {
    // contrast_sum holds per-band totals over all frames, so dividing by the frame count gives
    // each band's mean.
    in.band_spread_mean[b] = curves.contrast_sum[b] / frames;
  }
  const float rms_mean = mean_of(curves.rms);
  in.centroid_mean = mean_of(curves.centroid);
  in.spread_mean = mean_of(curves.bandwidth);
  in.tempo = beats.bpm;
  // For example, 60 onsets over a 30 s track give 2 onsets per second.
  in.onset_rate = static_cast<float>(onsets.size()) / duration;
  in.danceability =
      danceability_heuristic(beats.beats, in.tempo, in.onset_rate);
  in.grid_regularity = aggression_grid_regularity(beats.beats);
  in.rms_range_db = dynamic_range_db(curves.rms);
  in.energy = energy_score(rms_mean, in.centroid_mean, in.onset_rate,
                           in.spread_mean);
  return summarise_evidence(in);
}

Result<AggressionAnalysis> analyze_canonical_aggression(
    std::span<const float> y, FrameStream* streamed) {
  KV_ASSIGN_OR_RETURN(const AggressionEvidence evidence,
                      canonical_aggression_evidence(y, streamed));
  return score_evidence(evidence);
}

Result<AggressionAnalysis> analyze_aggression_file(const std::string& path) {
  FrameStream streamed(analysis_cache(kAggressionSampleRate),
                       kCanonicalAggressionFrames);
  KV_ASSIGN_OR_RETURN(
      const LoadedSignal loaded,
      load_with_tags(path, kAggressionSampleRate, true, 0.0f, 0.0f, false,
                     [&streamed](std::span<const float> so_far) {
                       // The loader hands the stream the samples read so far. The same stream is
                       // then passed on, so its work is finished rather than redone.
                       streamed.observe(so_far);
                     }));
  return analyze_canonical_aggression(loaded.samples, &streamed);
}

std::vector<Result<AggressionAnalysis>> analyze_aggression_batch(
    const std::vector<std::string>& paths) {
  // Each file is analysed independently; a failing file yields an error entry without stopping the
  // rest.
  return parallel_map(paths.size(), [&](size_t i) {
    return analyze_aggression_file(paths[i]);
  });
}

void store_aggression(const AggressionAnalysis& a, TrackAnalysis& r) {
  // An absent score stays absent in the record, marking low-confidence material.
  r.aggression_score = a.aggression_score;
  r.aggression_confidence = a.confidence;
  r.aggression_forcefulness = a.forcefulness;
  r.aggression_harshness = a.harshness;
  r.aggression_tension = a.tension;
  r.aggression_rhythm = a.rhythm;
}

}  // namespace kivolt
