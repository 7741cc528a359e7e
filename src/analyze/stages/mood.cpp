// The four mood scores from the key estimate, the beats, the dissonance this
// run stored and the whole-track summaries.
#include "analyze/record_descriptors.h"
#include "analyze/stage.h"

namespace kivolt {

Status mood_stage(StageContext& c) {
  store_mood(record_mood(c.record, c.key_estimate ? &*c.key_estimate : nullptr),
             c.record);
  return ok_status();
}

}  // namespace kivolt
