#include "analyze/catalogue.h"

#include <algorithm>

#include "util/ascii.h"

namespace kivolt {
namespace {

using SV = std::string_view;

constexpr SV kOnsetDensityEvidence[] = {"onset_frames", "duration_sec"};
constexpr SV kEnergyEvidence[] = {"rms_mean", "spectral_centroid_mean",
                                  "onset_density", "spectral_bandwidth_mean"};
constexpr SV kDanceabilityEvidence[] = {"bpm", "beats", "onset_density"};
constexpr SV kChromaEvidence[] = {"chroma_mean"};
constexpr SV kValenceEvidence[] = {"chroma_mean", "bpm",
                                   "spectral_centroid_mean"};
constexpr SV kAcousticnessEvidence[] = {
    "spectral_flatness_mean", "spectral_rolloff_mean", "spectral_centroid_mean",
    "onset_density"};
constexpr SV kBeatsEvidence[] = {"beats"};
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

constexpr auto kAudio = DependencyClass::kAudio;
constexpr auto kFrames = DependencyClass::kFrameCurves;
constexpr auto kScalars = DependencyClass::kScalars;
constexpr auto kEmbed = DependencyClass::kEmbedding;

// name, required evidence, class, needs_extended, opt_in_only, full_only
constexpr FeatureSpec kCatalogue[] = {
    {"bpm", {}, kFrames, false, false, false},
    {"beats", {}, kFrames, false, false, false},
    {"onsets", {}, kFrames, false, false, false},
    {"rms", {}, kFrames, false, false, false},
    {"dynamic_range", {}, kFrames, false, false, false},
    {"centroid", {}, kFrames, false, false, false},
    {"zcr", {}, kAudio, false, false, false},
    {"onset_density", kOnsetDensityEvidence, kScalars, false, false, false},
    {"bandwidth", {}, kFrames, true, false, false},
    {"rolloff", {}, kFrames, true, false, false},
    {"flatness", {}, kFrames, true, false, false},
    {"contrast", {}, kFrames, true, false, false},
    {"mfcc", {}, kFrames, true, false, false},
    {"chroma", {}, kFrames, true, false, false},
    {"chords", {}, kFrames, true, false, false},
    {"dissonance", {}, kFrames, true, false, false},
    {"energy", kEnergyEvidence, kScalars, true, false, false},
    {"danceability", kDanceabilityEvidence, kScalars, true, false, false},
    {"key", kChromaEvidence, kScalars, true, false, false},
    {"valence", kValenceEvidence, kScalars, true, false, false},
    {"acousticness", kAcousticnessEvidence, kScalars, true, false, false},
    {"tempo_curve", kBeatsEvidence, kScalars, true, false, true},
    {"time_signature", {}, kFrames, true, false, true},
    {"beatgrid", {}, kFrames, false, true, false},
    {"structure", {}, kFrames, true, true, false},
    {"embedding", kEmbeddingEvidence, kEmbed, true, true, false},
    {"aggression", {}, kAudio, true, true, false},
    {"fingerprint", {}, kAudio, false, true, false},
    {"loudness", {}, kAudio, false, true, false},
    {"silence", {}, kFrames, false, true, false},
    {"key_candidates", kChromaEvidence, kScalars, true, true, false},
    {"vocalness", kVocalnessEvidence, kScalars, true, true, false},
    {"mood", kMoodEvidence, kScalars, true, true, false},
    {"instrumentalness", kVocalnessEvidence, kScalars, true, true, false},
    {"tags", {}, kAudio, false, true, false},
};
static_assert(std::size(kCatalogue) == kFeatureCount);

}  // namespace

std::string_view dependency_class_text(DependencyClass c) {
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

std::span<const FeatureSpec> feature_catalogue() { return kCatalogue; }

const FeatureSpec* find_feature(std::string_view name) {
  const auto row = std::find_if(std::begin(kCatalogue), std::end(kCatalogue),
                                [name](const FeatureSpec& spec) {
                                  return ascii_iequals(spec.name, name);
                                });
  return row == std::end(kCatalogue) ? nullptr : row;
}

std::vector<std::string_view> analysis_feature_names() {
  std::vector<std::string_view> names;
  for (const FeatureSpec& spec : kCatalogue) names.push_back(spec.name);
  return names;
}

FeatureDependency FeatureDependency::from_spec(const FeatureSpec& spec) {
  return {spec.name,
          dependency_class_text(spec.dependency_class),
          spec.required_evidence,
          spec.needs_extended,
          spec.opt_in_only,
          spec.full_only};
}

std::vector<FeatureDependency> feature_dependencies() {
  std::vector<FeatureDependency> out;
  for (const FeatureSpec& spec : kCatalogue) {
    out.push_back(FeatureDependency::from_spec(spec));
  }
  return out;
}

}  // namespace kivolt
