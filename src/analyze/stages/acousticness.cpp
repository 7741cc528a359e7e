// How acoustic the track sounds, from the spectral-shape summaries.
#include "analyze/stage.h"
#include "mood/acousticness.h"

namespace kivolt {

Status acousticness_stage(StageContext& c) {
  TrackAnalysis& r = c.record;
  r.acousticness =
      acousticness_score(*r.spectral_flatness_mean, *r.spectral_rolloff_mean,
                         r.onset_density, r.spectral_centroid_mean);
  return ok_status();
}

}  // namespace kivolt
