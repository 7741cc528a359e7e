// Loudness beyond the whole-signal value: true peak, ReplayGain, the
// short-term curve, the momentary maximum and the loudness range.
#include "analyze/engine_constants.h"
#include "analyze/stage.h"
#include "perceptual/loudness.h"

namespace kivolt {

Status loudness_extras_stage(StageContext& c) {
  TrackAnalysis& r = c.record;
  r.true_peak_db = true_peak_db(c.y);
  LoudnessMetrics metrics = loudness_metrics(c.y, c.sr);
  r.loudness_lufs = metrics.loudness_lufs;
  r.replaygain_db = -r.loudness_lufs + kReplayGainReferenceLufs;
  r.loudness_curve = std::move(metrics.loudness_curve);
  r.loudness_momentary_max_db = metrics.loudness_momentary_max_db;
  r.loudness_range_lu = metrics.loudness_range_lu;
  return ok_status();
}

}  // namespace kivolt
