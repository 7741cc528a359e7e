/*
 * Derives descriptors from a record's stored fields. The score functions pass the record's means
 * to the mood and rhythm heuristics, and the store_ functions write derived fields back into the
 * record. Optional fields are dereferenced without a check, so the stages that fill them must have
 * run first.
 */
#include "analyze/record_descriptors.h"

#include <utility>

#include "analyze/engine_constants.h"
#include "mood/acousticness.h"
#include "mood/danceability.h"
#include "mood/energy.h"
#include "mood/mood.h"
#include "mood/vocalness.h"
#include "rhythm/tempo_curve.h"
#include "util/clamp.h"

namespace kivolt {
namespace {

// Valence leans on the mode of the key only when the key is trusted.
constexpr float kUncertainModeBonus = 0.225f;
constexpr float kMajorBonus = 0.315f;
constexpr float kMinorBonus = 0.135f;

}  // namespace

float record_energy(const TrackAnalysis& r) {
  return energy_score(r.rms_mean, r.spectral_centroid_mean, r.onset_density,
                      *r.spectral_bandwidth_mean);
}

float record_danceability(const TrackAnalysis& r) {
  return danceability_heuristic(r.beats, r.bpm, r.onset_density);
}

float record_acousticness(const TrackAnalysis& r) {
  return acousticness_score(*r.spectral_flatness_mean, *r.spectral_rolloff_mean,
                            r.onset_density, r.spectral_centroid_mean);
}

// A key below kTrustedKeyConfidence gets the middle bonus, whatever its mode.
float record_valence(const TrackAnalysis& r, const KeyEstimate& key) {
  const float bonus = key.confidence < kTrustedKeyConfidence ? kUncertainModeBonus
                      : key.mode == "major"                  ? kMajorBonus
                                                             : kMinorBonus;
  // The result lies in [0, 0.865]. For example, a centroid of 2500 Hz gives 0.25 * 0.5 = 0.125,
  // and 120 bpm gives 0.3 * 0.5 = 0.15. A trusted major key adds 0.315, for a total of 0.59.
  return 0.25f * clamp01((r.spectral_centroid_mean - 1000.0f) / 3000.0f) +
         bonus + 0.3f * clamp01((r.bpm - 60.0f) / 120.0f);
}

std::array<float, 4> record_mood(const TrackAnalysis& r,
                                 const KeyEstimate* key) {
  MoodInputs in;
  in.key = key;
  in.beats = r.beats;
  in.dissonance = r.dissonance;
  in.bpm = r.bpm;
  in.rms_mean = r.rms_mean;
  in.spectral_centroid_mean = r.spectral_centroid_mean;
  in.onset_density = r.onset_density;
  // Unlike record_energy, a missing bandwidth mean is read as 0 here instead of being required.
  in.spectral_bandwidth_mean = r.spectral_bandwidth_mean.value_or(0.0f);
  in.dynamic_range_db = r.dynamic_range_db;
  return mood_scores(in);
}

float record_vocal_score(const TrackAnalysis& r) {
  return vocal_score(r.rms_mean, *r.spectral_contrast_mean,
                     *r.spectral_flatness_mean);
}

void store_key_text(const KeyEstimate& key, TrackAnalysis& r) {
  r.key = key.tonic + " " + key.mode;
  r.key_confidence = key.confidence;
  r.key_camelot = camelot(key.tonic, key.mode);
}

void store_key_candidates(TrackAnalysis& r) {
  std::vector<KeyCandidateEntry> entries;
  // Entries keep the order that detect_key_candidates returns. Each key and camelot string is
  // moved out of its temporary candidate.
  for (KeyCandidate& candidate : detect_key_candidates(*r.chroma_mean)) {
    entries.emplace_back(std::move(candidate.key), std::move(candidate.camelot),
                         candidate.score);
  }
  r.key_candidates = std::move(entries);
}

void store_tempo_curve(TrackAnalysis& r, uint32_t sr, size_t hop) {
  // The variability is read from the curve before the curve is moved into the record, because
  // moving it first would leave an empty vector to measure.
  std::vector<float> curve = tempo_curve(r.beats, sr, hop, kTempoCurveSmoothing);
  r.tempo_variability = tempo_variability(curve);
  r.tempo_curve = std::move(curve);
}

void store_mood(const std::array<float, 4>& mood, TrackAnalysis& r) {
  // The unpacking order must match record_mood's array, which is happy, aggressive, relaxed, sad.
  const auto [happy, aggressive, relaxed, sad] = mood;
  r.mood_happy = happy;
  r.mood_aggressive = aggressive;
  r.mood_relaxed = relaxed;
  r.mood_sad = sad;
}

}  // namespace kivolt
