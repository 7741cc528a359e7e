// Models and the aggression rank make the engine compute descriptors the
// caller did not ask for; their fields leave the record again here, so a
// record carries what was requested and not what was borrowed.
#include "analyze/stage.h"

namespace kivolt {
namespace {

using F = Feature;

struct Suppression {
  Feature feature;
  void (*clear)(TrackAnalysis&);
};

constexpr Suppression kSuppressions[] = {
    {F::kBandwidth, [](TrackAnalysis& r) { r.spectral_bandwidth_mean.reset(); }},
    {F::kRolloff, [](TrackAnalysis& r) { r.spectral_rolloff_mean.reset(); }},
    {F::kFlatness, [](TrackAnalysis& r) { r.spectral_flatness_mean.reset(); }},
    {F::kContrast, [](TrackAnalysis& r) { r.spectral_contrast_mean.reset(); }},
    {F::kMfcc, [](TrackAnalysis& r) { r.mfcc_mean.reset(); }},
    {F::kChroma, [](TrackAnalysis& r) { r.chroma_mean.reset(); }},
    {F::kChords,
     [](TrackAnalysis& r) {
       r.chord_sequence.reset();
       r.chord_events.reset();
       r.chord_change_rate.reset();
       r.predominant_chord.reset();
     }},
    {F::kDissonance, [](TrackAnalysis& r) { r.dissonance.reset(); }},
    {F::kEnergy, [](TrackAnalysis& r) { r.energy.reset(); }},
    {F::kDanceability, [](TrackAnalysis& r) { r.danceability.reset(); }},
    {F::kValence, [](TrackAnalysis& r) { r.valence.reset(); }},
};

}  // namespace

Status suppression_stage(StageContext& c) {
  const AnalysisConfig& config = c.config;
  if (!config.genre_model && !config.vocalness_model &&
      !config.needs_aggression()) {
    return ok_status();
  }
  TrackAnalysis& r = c.record;
  for (const Suppression& s : kSuppressions) {
    if (!config.emits(s.feature)) s.clear(r);
  }
  // The key text serves both the key and the valence.
  if (!config.emits(F::kKey) && !config.emits(F::kValence)) {
    r.key.reset();
    r.key_confidence.reset();
    r.key_camelot.reset();
  }
  return ok_status();
}

}  // namespace kivolt
