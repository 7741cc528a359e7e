/*
 * Pairs each built stage function with the features that trigger it and with whether it needs the
 * extended frame analysis, all in one constant table. run_descriptor_stages walks that table in
 * order. A stage is skipped when it has no function, when it needs an extended analysis this run
 * did not make, or when none of its triggers is wanted. Stages with no triggers always run and
 * decide for themselves.
 */
#include "analyze/stage.h"

namespace kivolt {

// One function per built stage, each in its own file under stages/.
Status loudness_extras_stage(StageContext&);
Status tempo_curve_stage(StageContext&);
Status time_signature_stage(StageContext&);
Status beat_grid_stage(StageContext&);
Status chords_and_dissonance_stage(StageContext&);
Status energy_stage(StageContext&);
Status danceability_stage(StageContext&);
Status key_detection_stage(StageContext&);
Status valence_stage(StageContext&);
Status acousticness_stage(StageContext&);
Status mood_stage(StageContext&);
Status aggression_stage(StageContext&);
Status fingerprint_stage(StageContext&);
Status key_text_stage(StageContext&);
Status structure_stage(StageContext&);
Status silence_stage(StageContext&);
Status key_candidates_stage(StageContext&);
Status vocalness_heuristic_stage(StageContext&);
Status provenance_stage(StageContext&);
Status embedding_and_models_stage(StageContext&);
Status suppression_stage(StageContext&);

namespace {

using F = Feature;

constexpr F kLoudness[] = {F::kLoudness};
constexpr F kTempoCurve[] = {F::kTempoCurve};
constexpr F kTimeSignature[] = {F::kTimeSignature};
constexpr F kBeatgrid[] = {F::kBeatgrid};
constexpr F kChordsOrDissonance[] = {F::kChords, F::kDissonance};
constexpr F kEnergy[] = {F::kEnergy};
constexpr F kDanceability[] = {F::kDanceability};
// The key estimate feeds the key text, valence and mood.
constexpr F kKeyReaders[] = {F::kKey, F::kValence, F::kMood};
constexpr F kValence[] = {F::kValence};
constexpr F kAcousticness[] = {F::kAcousticness};
constexpr F kMood[] = {F::kMood};
constexpr F kFingerprint[] = {F::kFingerprint};
// Unlike kKeyReaders, this list does not include mood, so wanting only mood produces the key
// estimate without the key text.
constexpr F kKeyText[] = {F::kKey, F::kValence};
constexpr F kStructure[] = {F::kStructure};
constexpr F kSilence[] = {F::kSilence};
constexpr F kKeyCandidates[] = {F::kKeyCandidates};
constexpr F kVocalness[] = {F::kVocalness, F::kInstrumentalness};
// An empty span, which triggered treats as always run.
constexpr std::span<const F> kAlways;

// name, triggers, needs the extended analysis, run (null: not built yet)
constexpr Stage kStages[] = {
    {"loudness extras", kLoudness, false, loudness_extras_stage},
    {"tempo curve", kTempoCurve, true, tempo_curve_stage},
    {"time signature", kTimeSignature, true, time_signature_stage},
    {"beat grid", kBeatgrid, false, beat_grid_stage},
    {"chords and dissonance", kChordsOrDissonance, true,
     chords_and_dissonance_stage},
    {"energy", kEnergy, true, energy_stage},
    {"danceability", kDanceability, true, danceability_stage},
    {"key detection", kKeyReaders, true, key_detection_stage},
    {"valence", kValence, false, valence_stage},
    {"acousticness", kAcousticness, true, acousticness_stage},
    {"mood", kMood, true, mood_stage},
    {"aggression", kAlways, false, aggression_stage},
    {"fingerprint", kFingerprint, false, fingerprint_stage},
    {"key text", kKeyText, false, key_text_stage},
    {"structure", kStructure, true, structure_stage},
    {"silence", kSilence, false, silence_stage},
    {"key candidates", kKeyCandidates, true, key_candidates_stage},
    {"vocalness heuristic", kVocalness, true, vocalness_heuristic_stage},
    {"provenance", kAlways, false, provenance_stage},
    {"embedding and models", kAlways, false, embedding_and_models_stage},
    {"suppression", kAlways, false, suppression_stage},
};

// Any one wanted trigger is enough. For example, chords and dissonance runs when either Chords or
// Dissonance is requested.
bool triggered(const Stage& stage, const AnalysisConfig& config) {
  if (stage.triggers.empty()) return true;
  for (Feature f : stage.triggers) {
    if (config.wants(f)) return true;
  }
  return false;
}

}  // namespace

std::span<const Stage> descriptor_stages() { return kStages; }

// The table order matters: key detection comes before the valence, mood and key text stages that
// read its estimate, and provenance, embedding and suppression come last.
Status run_descriptor_stages(StageContext& context, bool extended) {
  for (const Stage& stage : kStages) {
    if (stage.run == nullptr) continue;
    // A wanted feature whose stage needs the extended analysis is left unset when the run is not
    // extended. Energy is one example.
    if (stage.needs_extended && !extended) continue;
    if (!triggered(stage, context.config)) continue;
    // The first failing stage returns its error, so later stages never run and the record keeps
    // only the fields filled so far.
    KV_TRY(stage.run(context));
  }
  return ok_status();
}

}  // namespace kivolt
