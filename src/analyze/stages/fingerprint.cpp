// The acoustic fingerprint of the analysed signal; a signal too short to
// give one leaves the field absent. The analysis has checked the signal.
#include "analyze/stage.h"
#include "fingerprint/fingerprint.h"

namespace kivolt {

Status fingerprint_stage(StageContext& c) {
  Fingerprint words = fingerprint::compute_of_finite(c.y, c.sr);
  if (!words.empty()) c.record.fingerprint = std::move(words);
  return ok_status();
}

}  // namespace kivolt
