// The time signature from the bar evidence of the beats: how many beats the
// onset patterns and harmony changes repeat over. The bar length in tracked
// beats goes on to the beat grid.
#include "analyze/stage.h"
#include "rhythm/metre.h"

namespace kivolt {

Status time_signature_stage(StageContext& c) {
  if (c.curves.frames < 2) return ok_status();
  Metre metre = estimate_metre(beat_evidence(c));
  c.record.time_signature = std::move(metre.signature.label);
  c.record.time_signature_confidence = metre.signature.confidence;
  c.bar_beats = metre.bar_beats;
  return ok_status();
}

}  // namespace kivolt
