// The feature catalogue: the fixed, ordered list of the 35 public feature
// names an analysis can produce. Each row gives the feature's dependency
// class, the cached-record fields it is computed from, and three flags that
// decide when the pipeline computes it (see AnalysisConfig::wants). The
// catalogue is the single source of truth for valid feature names, for the
// stages and keys of an analysis, and for what `feature_dependencies`
// reports to callers that persist analyses.
//
// Feature names are matched ASCII case-insensitively on equal byte lengths.
//
// Thread safety: static read-only data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace kivolt {

// What a cached analysis must hold to recompute a feature without audio.
enum class DependencyClass : uint8_t {
  kAudio,        // only the audio itself
  kFrameCurves,  // per-frame curves, which records do not keep
  kScalars,      // the stored scalar fields named as required evidence
  kEmbedding,    // the stored inputs of the embedding
};

// "audio", "frame_curves", "scalars" or "embedding".
std::string_view dependency_class_text(DependencyClass c);

// The catalogue features, in canonical order: the engine names them by this
// enumeration, text only where a caller's request enters.
enum class Feature : uint8_t {
  kBpm,
  kBeats,
  kOnsets,
  kRms,
  kDynamicRange,
  kCentroid,
  kZcr,
  kOnsetDensity,
  kBandwidth,
  kRolloff,
  kFlatness,
  kContrast,
  kMfcc,
  kChroma,
  kChords,
  kDissonance,
  kEnergy,
  kDanceability,
  kKey,
  kValence,
  kAcousticness,
  kTempoCurve,
  kTimeSignature,
  kBeatgrid,
  kStructure,
  kEmbedding,
  kAggression,
  kFingerprint,
  kLoudness,
  kSilence,
  kKeyCandidates,
  kVocalness,
  kMood,
  kInstrumentalness,
  kTags,
};

struct FeatureSpec {
  Feature feature;
  std::string_view name;
  // Analysis-dict keys the feature is computed from, in a fixed order.
  std::span<const std::string_view> required_evidence;
  DependencyClass dependency_class;
  // Computing it needs the extended frame analysis (spectral shape, chroma,
  // MFCC, contrast, dissonance).
  bool needs_extended;
  // Produced only when requested (or pulled in by another feature or model).
  bool opt_in_only;
  // Without a feature list, produced in mode Full but not in mode Playlist.
  bool full_only;
};

inline constexpr size_t kFeatureCount = 35;

// All rows in canonical order.
std::span<const FeatureSpec> feature_catalogue();

// The row of `feature`.
const FeatureSpec& feature_spec(Feature feature);

// The row whose name matches `name` ignoring ASCII case; null if none.
const FeatureSpec* find_feature(std::string_view name);

// The 35 names in canonical order.
std::vector<std::string_view> analysis_feature_names();

// The public form of a row, with the class as its text.
struct FeatureDependency {
  std::string_view name;
  std::string_view dependency_class;
  std::span<const std::string_view> required_evidence;
  bool needs_extended;
  bool opt_in_only;
  bool full_only;

  static FeatureDependency from_spec(const FeatureSpec& spec);
};

// One entry per row, in canonical order.
std::vector<FeatureDependency> feature_dependencies();

}  // namespace kivolt
