/*
 * Holds the feature catalogue as one constant table with one row per Feature, plus the
 * evidence-key arrays its rows point at, and answers lookups over it. Compile-time checks tie the
 * table to the enumeration: its length equals kFeatureCount and row i carries enumerator i, so
 * feature_spec indexes directly while find_feature scans by name. The public views (names,
 * dependencies) walk the rows in that same order. FeatureDependency rows give the class as text
 * instead of the enum.
 */
#include "analyze/catalogue.h"

#include <algorithm>

#include "util/ascii.h"

namespace kivolt {
namespace {

using SV = std::string_view;

// Evidence lists are the stored analysis keys that a kScalars row is recomputed from; rows with an
// empty list rely on audio or frame curves instead.
constexpr SV kOnsetDensityEvidence[] = {"onset_frames", "duration_sec"};
constexpr SV kEnergyEvidence[] = {"rms_mean", "spectral_centroid_mean",
                                  "onset_density", "spectral_bandwidth_mean"};
constexpr SV kDanceabilityEvidence[] = {"bpm", "beats", "onset_density"};
// Shared by the key and key_candidates rows.
constexpr SV kChromaEvidence[] = {"chroma_mean"};
constexpr SV kValenceEvidence[] = {"chroma_mean", "bpm",
                                   "spectral_centroid_mean"};
constexpr SV kAcousticnessEvidence[] = {
    "spectral_flatness_mean", "spectral_rolloff_mean", "spectral_centroid_mean",
    "onset_density"};
constexpr SV kBeatsEvidence[] = {"beats"};
// Lists derived features (danceability, key, energy, valence) as well as frame summaries; its row
// uses the kEmbedding class rather than kScalars.
constexpr SV kEmbeddingEvidence[] = {"mfcc_mean",
                                     "chroma_mean",
                                     "spectral_contrast_mean",
                                     "spectral_centroid_mean",
                                     "spectral_bandwidth_mean",
                                     "spectral_rolloff_mean",
                                     "spectral_flatness_mean",
                                     "bpm",
                                     "onset_density",
                                     "danceability",
                                     "beats",
                                     "loudness_lufs",
                                     "dynamic_range_db",
                                     "dissonance",
                                     "chord_change_rate",
                                     "key",
                                     "energy",
                                     "valence"};
// Vocalness and instrumentalness are two readings of the same evidence.
constexpr SV kVocalnessEvidence[] = {"spectral_contrast_mean",
                                     "spectral_flatness_mean", "rms_mean"};
constexpr SV kMoodEvidence[] = {"chroma_mean",     "bpm",
                                "rms_mean",        "spectral_centroid_mean",
                                "onset_density",   "spectral_bandwidth_mean",
                                "beats",           "dissonance",
                                "dynamic_range_db"};

// Short aliases keep each catalogue row on one line.
constexpr auto kAudio = DependencyClass::kAudio;
constexpr auto kFrames = DependencyClass::kFrameCurves;
constexpr auto kScalars = DependencyClass::kScalars;
constexpr auto kEmbed = DependencyClass::kEmbedding;

using F = Feature;

// feature, name, required evidence, class, needs_extended, opt_in_only,
// full_only
constexpr FeatureSpec kCatalogue[] = {
    {F::kBpm, "bpm", {}, kFrames, false, false, false},
    {F::kBeats, "beats", {}, kFrames, false, false, false},
    {F::kOnsets, "onsets", {}, kFrames, false, false, false},
    {F::kRms, "rms", {}, kFrames, false, false, false},
    {F::kDynamicRange, "dynamic_range", {}, kFrames, false, false, false},
    {F::kCentroid, "centroid", {}, kFrames, false, false, false},
    {F::kZcr, "zcr", {}, kAudio, false, false, false},
    {F::kOnsetDensity, "onset_density", kOnsetDensityEvidence, kScalars, false, false, false},
    {F::kBandwidth, "bandwidth", {}, kFrames, true, false, false},
    {F::kRolloff, "rolloff", {}, kFrames, true, false, false},
    {F::kFlatness, "flatness", {}, kFrames, true, false, false},
    {F::kContrast, "contrast", {}, kFrames, true, false, false},
    {F::kMfcc, "mfcc", {}, kFrames, true, false, false},
    {F::kChroma, "chroma", {}, kFrames, true, false, false},
    {F::kChords, "chords", {}, kFrames, true, false, false},
    {F::kDissonance, "dissonance", {}, kFrames, true, false, false},
    {F::kEnergy, "energy", kEnergyEvidence, kScalars, true, false, false},
    {F::kDanceability, "danceability", kDanceabilityEvidence, kScalars, true, false, false},
    {F::kKey, "key", kChromaEvidence, kScalars, true, false, false},
    {F::kValence, "valence", kValenceEvidence, kScalars, true, false, false},
    {F::kAcousticness, "acousticness", kAcousticnessEvidence, kScalars, true, false, false},
    {F::kTempoCurve, "tempo_curve", kBeatsEvidence, kScalars, true, false, true},
    {F::kTimeSignature, "time_signature", {}, kFrames, true, false, true},
    {F::kBeatgrid, "beatgrid", {}, kFrames, false, true, false},
    {F::kStructure, "structure", {}, kFrames, true, true, false},
    {F::kEmbedding, "embedding", kEmbeddingEvidence, kEmbed, true, true, false},
    {F::kAggression, "aggression", {}, kAudio, true, true, false},
    {F::kFingerprint, "fingerprint", {}, kAudio, false, true, false},
    {F::kLoudness, "loudness", {}, kAudio, false, true, false},
    {F::kSilence, "silence", {}, kFrames, false, true, false},
    {F::kKeyCandidates, "key_candidates", kChromaEvidence, kScalars, true, true, false},
    {F::kVocalness, "vocalness", kVocalnessEvidence, kScalars, true, true, false},
    {F::kMood, "mood", kMoodEvidence, kScalars, true, true, false},
    {F::kInstrumentalness, "instrumentalness", kVocalnessEvidence, kScalars, true, true, false},
    {F::kTags, "tags", {}, kAudio, false, true, false},
};
// Adding or removing a row without updating kFeatureCount fails to compile here.
static_assert(std::size(kCatalogue) == kFeatureCount);

// Row i describes the enumerator of value i, so a feature is its row index.
constexpr bool rows_follow_enumeration() {
  // Evaluated at compile time, so a row moved out of step with the enumeration makes the
  // static_assert below fail before feature_spec could index the wrong row.
  for (size_t i = 0; i < kFeatureCount; ++i) {
    if (static_cast<size_t>(kCatalogue[i].feature) != i) return false;
  }
  return true;
}
static_assert(rows_follow_enumeration());

}  // namespace

std::string_view dependency_class_text(DependencyClass c) {
  // Every enumerator has a case; the return after the switch is reached only by a value outside
  // the four enumerators, which is reported as audio.
  switch (c) {
    case DependencyClass::kAudio:
      return "audio";
    case DependencyClass::kFrameCurves:
      return "frame_curves";
    case DependencyClass::kScalars:
      return "scalars";
    case DependencyClass::kEmbedding:
      return "embedding";
  }
  return "audio";
}

// The span views the static array itself, so it stays valid for the whole program.
std::span<const FeatureSpec> feature_catalogue() { return kCatalogue; }

const FeatureSpec& feature_spec(Feature feature) {
  // Precondition: feature is one of the 35 enumerators; direct indexing relies on
  // rows_follow_enumeration.
  return kCatalogue[static_cast<size_t>(feature)];
}

const FeatureSpec* find_feature(std::string_view name) {
  // Linear scan of the 35 rows; the first name that matches ignoring ASCII case wins, so "BPM" and
  // "bpm" both find the bpm row. The table's names are distinct and lower-case, so at most one row
  // can match.
  const auto row = std::find_if(std::begin(kCatalogue), std::end(kCatalogue),
                                [name](const FeatureSpec& spec) {
                                  return ascii_iequals(spec.name, name);
                                });
  return row == std::end(kCatalogue) ? nullptr : row;
}

std::vector<std::string_view> analysis_feature_names() {
  std::vector<std::string_view> names;
  // Table order, which is the order the config error message lists valid names in.
  for (const FeatureSpec& spec : kCatalogue) names.push_back(spec.name);
  return names;
}

FeatureDependency FeatureDependency::from_spec(const FeatureSpec& spec) {
  // The evidence span still views the static evidence array; only the class is converted, via
  // dependency_class_text.
  return {spec.name,
          dependency_class_text(spec.dependency_class),
          spec.required_evidence,
          spec.needs_extended,
          spec.opt_in_only,
          spec.full_only};
}

std::vector<FeatureDependency> feature_dependencies() {
  std::vector<FeatureDependency> out;
  // One entry per row in table order, matching analysis_feature_names index for index.
  for (const FeatureSpec& spec : kCatalogue) {
    out.push_back(FeatureDependency::from_spec(spec));
  }
  return out;
}

}  // namespace kivolt
