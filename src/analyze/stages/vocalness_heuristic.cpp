// The vocalness heuristic and its complement, instrumentalness, each stored
// when wanted. A configured vocalness model overwrites both later.
#include "analyze/record_descriptors.h"
#include "analyze/stage.h"
#include "util/clamp.h"

namespace kivolt {

Status vocalness_heuristic_stage(StageContext& c) {
  TrackAnalysis& r = c.record;
  const float score = record_vocal_score(r);
  if (c.config.wants(Feature::kVocalness)) r.vocalness = score;
  if (c.config.wants(Feature::kInstrumentalness)) {
    r.instrumentalness = clamp01(1.0f - score);
  }
  return ok_status();
}

}  // namespace kivolt
