// The local tempo between neighbouring beats, median-smoothed over five
// intervals, and how much it varies.
#include "analyze/engine_constants.h"
#include "analyze/stage.h"
#include "rhythm/tempo_curve.h"

namespace kivolt {

Status tempo_curve_stage(StageContext& c) {
  TrackAnalysis& r = c.record;
  std::vector<float> curve =
      tempo_curve(r.beats, c.sr, kAnalysisHop, kTempoCurveSmoothing);
  r.tempo_variability = tempo_variability(curve);
  r.tempo_curve = std::move(curve);
  return ok_status();
}

}  // namespace kivolt
