// The key as text ("F# minor"), its confidence and its Camelot code.
#include "analyze/stage.h"
#include "tonal/key.h"

namespace kivolt {

Status key_text_stage(StageContext& c) {
  if (!c.key_estimate) return ok_status();
  TrackAnalysis& r = c.record;
  const KeyEstimate& key = *c.key_estimate;
  r.key = key.tonic + " " + key.mode;
  r.key_confidence = key.confidence;
  r.key_camelot = camelot(key.tonic, key.mode);
  return ok_status();
}

}  // namespace kivolt
