// The local tempo between neighbouring beats, median-smoothed over five
// intervals, and how much it varies.
#include "analyze/engine_constants.h"
#include "analyze/record_descriptors.h"
#include "analyze/stage.h"

namespace kivolt {

Status tempo_curve_stage(StageContext& c) {
  store_tempo_curve(c.record, c.sr, kAnalysisHop);
  return ok_status();
}

}  // namespace kivolt
