// The three most likely keys with their Camelot codes and scores.
#include "analyze/record_descriptors.h"
#include "analyze/stage.h"

namespace kivolt {

Status key_candidates_stage(StageContext& c) {
  store_key_candidates(c.record);
  return ok_status();
}

}  // namespace kivolt
