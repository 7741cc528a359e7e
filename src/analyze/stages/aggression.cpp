// The aggression rank from this run's own frame analysis, beats and
// summaries. Runs at 22050 Hz only: the drivers take analyses at other rates
// through the canonical path, which removes the request before the run.
#include "aggression/score.h"
#include "analyze/aggression_analysis.h"
#include "analyze/stage.h"

namespace kivolt {

Status aggression_stage(StageContext& c) {
  if (!c.config.needs_aggression() || c.sr != kAggressionSampleRate) {
    return ok_status();
  }
  TrackAnalysis& r = c.record;
  EvidenceInputs in =
      evidence_series(c.curves, c.onset_envelope, c.y, r.duration_sec);
  const std::vector<float>& mfcc = *r.mfcc_mean;
  in.mfcc0_mean = mfcc[0];
  in.mfcc2_mean = mfcc[2];
  for (size_t b = 0; b < in.band_spread_mean.size(); ++b) {
    in.band_spread_mean[b] = (*r.spectral_contrast_mean)[b];
  }
  in.centroid_mean = r.spectral_centroid_mean;
  in.spread_mean = *r.spectral_bandwidth_mean;
  in.tempo = r.bpm;
  in.onset_rate = r.onset_density;
  in.danceability = *r.danceability;
  in.grid_regularity = aggression_grid_regularity(r.beats);
  in.rms_range_db = r.dynamic_range_db;
  in.energy = *r.energy;
  KV_ASSIGN_OR_RETURN(const AggressionAnalysis a,
                      score_evidence(summarise_evidence(in)));
  store_aggression(a, r);
  return ok_status();
}

}  // namespace kivolt
