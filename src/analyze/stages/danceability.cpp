// Danceability from the beats, the tempo and the onset rate.
#include "analyze/record_descriptors.h"
#include "analyze/stage.h"

namespace kivolt {

Status danceability_stage(StageContext& c) {
  c.record.danceability = record_danceability(c.record);
  return ok_status();
}

}  // namespace kivolt
