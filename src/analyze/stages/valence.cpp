// Valence (musical positiveness) from brightness, the mode of the key and
// the tempo.
#include "analyze/record_descriptors.h"
#include "analyze/stage.h"

namespace kivolt {

Status valence_stage(StageContext& c) {
  if (c.key_estimate) c.record.valence = record_valence(c.record, *c.key_estimate);
  return ok_status();
}

}  // namespace kivolt
