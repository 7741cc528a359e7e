// The acoustic fingerprint of the analysed signal; a signal too short to
// give one, or that cannot be resampled, leaves the field absent. The
// analysis has checked the signal, which spares the check a halving of the
// rate makes.
#include "analyze/stage.h"
#include "core/audio/resample.h"
#include "fingerprint/fingerprint.h"

namespace kivolt {

Status fingerprint_stage(StageContext& c) {
  const Result<std::vector<float>> resampled =
      resample_finite(c.y, c.sr, fingerprint::kSampleRate);
  if (!resampled.ok()) return ok_status();
  if (c.fingerprint_signal != nullptr) (*c.fingerprint_signal)(resampled.value());
  Fingerprint words = fingerprint::compute_at_sample_rate(resampled.value());
  if (!words.empty()) c.record.fingerprint = std::move(words);
  return ok_status();
}

}  // namespace kivolt
