#include "analyze/augment.h"

#include <algorithm>

#include "similarity/embedding_layout.h"

namespace kivolt {
namespace {

// Non-optional record fields: always present, even as 0 or an empty list.
constexpr std::string_view kAlwaysPresent[] = {
    "bpm",           "beats",         "rms_mean",
    "duration_sec",  "onset_frames",  "onset_density",
    "loudness_lufs", "dynamic_range_db", "spectral_centroid_mean",
};

bool contains(std::span<const std::string_view> names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

bool filled(const std::optional<std::vector<float>>& list) {
  return list && !list->empty();
}

std::optional<AugmentBlocker> missing(
    const TrackAnalysis& record, std::span<const std::string_view> evidence) {
  MissingEvidence blocker;
  for (std::string_view name : evidence) {
    if (!evidence_present(record, name)) blocker.names.push_back(name);
  }
  if (blocker.names.empty()) return std::nullopt;
  return blocker;
}

std::string joined(const std::vector<std::string_view>& names) {
  std::string out;
  for (std::string_view name : names) {
    if (!out.empty()) out += ", ";
    out += name;
  }
  return out;
}

}  // namespace

bool evidence_present(const TrackAnalysis& r, std::string_view name) {
  if (contains(kAlwaysPresent, name)) return true;
  if (name == "key") return r.key.has_value();
  if (name == "energy") return r.energy.has_value();
  if (name == "valence") return r.valence.has_value();
  if (name == "dissonance") return r.dissonance.has_value();
  if (name == "danceability") return r.danceability.has_value();
  if (name == "chord_change_rate") return r.chord_change_rate.has_value();
  if (name == "spectral_rolloff_mean") return r.spectral_rolloff_mean.has_value();
  if (name == "spectral_flatness_mean") {
    return r.spectral_flatness_mean.has_value();
  }
  if (name == "spectral_bandwidth_mean") {
    return r.spectral_bandwidth_mean.has_value();
  }
  if (name == "mfcc_mean") return filled(r.mfcc_mean);
  if (name == "chroma_mean") return filled(r.chroma_mean);
  if (name == "spectral_contrast_mean") return filled(r.spectral_contrast_mean);
  return false;
}

std::optional<AugmentBlocker> embedding_evidence_blocker(
    const TrackAnalysis& record) {
  if (record.embedding_version && *record.embedding_version != kEmbeddingVersion) {
    return EmbeddingMismatch{*record.embedding_version, kEmbeddingVersion};
  }
  return missing(record, find_feature("embedding")->required_evidence);
}

std::optional<AugmentBlocker> augment_blocker(const TrackAnalysis& record,
                                              std::string_view feature) {
  const FeatureSpec* spec = find_feature(feature);
  if (spec == nullptr) return UnknownFeature{};
  if (record.provenance.schema_version != kSchemaVersion) {
    return SchemaMismatch{record.provenance.schema_version, kSchemaVersion};
  }
  switch (spec->dependency_class) {
    case DependencyClass::kAudio:
    case DependencyClass::kFrameCurves:
      return NeedsAudio{spec->dependency_class};
    case DependencyClass::kEmbedding:
      return embedding_evidence_blocker(record);
    case DependencyClass::kScalars:
      break;
  }
  return missing(record, spec->required_evidence);
}

std::string blocker_text(const AugmentBlocker& blocker) {
  struct Text {
    std::string operator()(const UnknownFeature&) const {
      return "unknown feature";
    }
    std::string operator()(const NeedsAudio& b) const {
      return "needs audio (" +
             std::string(dependency_class_text(b.dependency_class)) +
             "-class feature)";
    }
    std::string operator()(const SchemaMismatch& b) const {
      return "schema version mismatch (record " + std::to_string(b.record) +
             ", current " + std::to_string(b.current) + ")";
    }
    std::string operator()(const EmbeddingMismatch& b) const {
      return "embedding version mismatch (record " + std::to_string(b.record) +
             ", current " + std::to_string(b.current) + ")";
    }
    std::string operator()(const MissingEvidence& b) const {
      return "missing evidence: " + joined(b.names);
    }
  };
  return std::visit(Text{}, blocker);
}

}  // namespace kivolt
