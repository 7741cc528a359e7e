// Valence (musical positiveness) from brightness, the mode of the key and
// the tempo.
#include "analyze/stage.h"
#include "tonal/key.h"
#include "util/clamp.h"

namespace kivolt {
namespace {

constexpr float kUncertainModeBonus = 0.225f;
constexpr float kMajorBonus = 0.315f;
constexpr float kMinorBonus = 0.135f;

}  // namespace

Status valence_stage(StageContext& c) {
  if (!c.key_estimate) return ok_status();
  TrackAnalysis& r = c.record;
  const KeyEstimate& key = *c.key_estimate;
  const float bonus = key.confidence < kTrustedKeyConfidence ? kUncertainModeBonus
                      : key.mode == "major"             ? kMajorBonus
                                                         : kMinorBonus;
  r.valence = 0.25f * clamp01((r.spectral_centroid_mean - 1000.0f) / 3000.0f) +
              bonus + 0.3f * clamp01((r.bpm - 60.0f) / 120.0f);
  return ok_status();
}

}  // namespace kivolt
