// The key estimate of the mean chroma, which the valence, mood and key text
// stages read.
#include "analyze/stage.h"
#include "tonal/key.h"

namespace kivolt {

Status key_detection_stage(StageContext& c) {
  c.key_estimate = detect_key(*c.record.chroma_mean);
  return ok_status();
}

}  // namespace kivolt
