// Perceived energy from the whole-track summaries.
#include "analyze/record_descriptors.h"
#include "analyze/stage.h"

namespace kivolt {

Status energy_stage(StageContext& c) {
  c.record.energy = record_energy(c.record);
  return ok_status();
}

}  // namespace kivolt
