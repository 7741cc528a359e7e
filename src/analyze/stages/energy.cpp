// Perceived energy from the whole-track summaries.
#include "analyze/stage.h"
#include "mood/energy.h"

namespace kivolt {

Status energy_stage(StageContext& c) {
  TrackAnalysis& r = c.record;
  r.energy = energy_score(r.rms_mean, r.spectral_centroid_mean,
                          r.onset_density, *r.spectral_bandwidth_mean);
  return ok_status();
}

}  // namespace kivolt
