// Danceability from the beats, the tempo and the onset rate.
#include "analyze/stage.h"
#include "mood/danceability.h"

namespace kivolt {

Status danceability_stage(StageContext& c) {
  TrackAnalysis& r = c.record;
  r.danceability = danceability_heuristic(r.beats, r.bpm, r.onset_density);
  return ok_status();
}

}  // namespace kivolt
