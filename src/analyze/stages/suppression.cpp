// Models and the aggression rank make the engine compute descriptors the
// caller did not ask for; their fields leave the record again here, so a
// record carries what was requested and not what was borrowed.
#include "analyze/field_groups.h"
#include "analyze/stage.h"

namespace kivolt {
namespace {

using F = Feature;

// The descriptors models and aggression read, which leave the record unless
// requested.
constexpr Feature kBorrowed[] = {
    F::kBandwidth, F::kRolloff,    F::kFlatness, F::kContrast,
    F::kMfcc,      F::kChroma,     F::kChords,   F::kDissonance,
    F::kEnergy,    F::kDanceability, F::kValence,
};

}  // namespace

Status suppression_stage(StageContext& c) {
  const AnalysisConfig& config = c.config;
  if (!config.genre_model && !config.vocalness_model &&
      !config.needs_aggression()) {
    return ok_status();
  }
  TrackAnalysis& r = c.record;
  for (const Feature feature : kBorrowed) {
    if (!config.emits(feature)) clear_field_group(feature, r);
  }
  // The key text serves both the key and the valence.
  if (!config.emits(F::kKey) && !config.emits(F::kValence)) {
    clear_field_group(F::kKey, r);
  }
  return ok_status();
}

}  // namespace kivolt
