// How acoustic the track sounds, from the spectral-shape summaries.
#include "analyze/record_descriptors.h"
#include "analyze/stage.h"

namespace kivolt {

Status acousticness_stage(StageContext& c) {
  c.record.acousticness = record_acousticness(c.record);
  return ok_status();
}

}  // namespace kivolt
