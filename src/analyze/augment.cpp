/*
 * Decides whether a feature can be recomputed from a stored record alone. evidence_present passes
 * an EvidenceProbe to visit_record_fields, which calls the probe's overload that matches each
 * field's type, together with its dict key. The probe keeps the presence result only for the key
 * it was built with. augment_blocker checks the name, then the schema version, then the feature's
 * dependency class, and lists any missing evidence for scalar features. blocker_text turns each
 * blocker kind into the message callers see.
 */
#include "analyze/augment.h"

#include <algorithm>

#include "analyze/record_fields.h"
#include "similarity/embedding_layout.h"

namespace kivolt {
namespace {

// Finds one field by its dict key and tells whether the record holds it:
// plain fields always do (a zero or an empty list counts), optional ones when
// present, optional lists only when they are not empty either.
class EvidenceProbe {
 public:
  // Holds only a view of the name, so the caller's string must outlive the probe; evidence_present
  // keeps both in one scope.
  explicit EvidenceProbe(std::string_view name) : name_(name) {}

  bool present() const { return present_; }

  template <typename T>
  void field(std::string_view key, const T&) {
    found(key, true);
  }
  // Partial ordering picks this overload over the generic one for optional fields, and the list
  // overload below over this one for optional vectors.
  template <typename T>
  void field(std::string_view key, const std::optional<T>& value) {
    found(key, value.has_value());
  }
  template <typename T>
  void field(std::string_view key, const std::optional<std::vector<T>>& list) {
    found(key, list && !list->empty());
  }
  void count(std::string_view key, const std::vector<uint64_t>&) {
    found(key, true);
  }
  void mode(std::string_view key, AnalysisMode) { found(key, true); }
  void grouped(std::string_view key, const std::optional<float>& value,
               const std::optional<float>&, bool) {
    found(key, value.has_value());
  }
  void fingerprint(std::string_view key, const std::optional<Fingerprint>& w) {
    found(key, w.has_value());
  }
  void tags(std::string_view key, const std::optional<TrackTags>& t) {
    found(key, t.has_value());
  }

 private:
  void found(std::string_view key, bool present) {
    // A key that never matches leaves present_ false, so a name the record does not have counts as
    // missing.
    if (key == name_) present_ = present;
  }

  std::string_view name_;
  bool present_ = false;
};

// Collects every absent name in the order of `evidence`; when none is absent there is no blocker.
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

bool evidence_present(const TrackAnalysis& record, std::string_view name) {
  EvidenceProbe probe(name);
  visit_record_fields(probe, record);
  return probe.present();
}

std::optional<AugmentBlocker> embedding_evidence_blocker(
    const TrackAnalysis& record) {
  // An absent embedding_version does not block; only a stored version that differs does, and it is
  // reported before any missing evidence.
  if (record.embedding_version && *record.embedding_version != kEmbeddingVersion) {
    return EmbeddingMismatch{*record.embedding_version, kEmbeddingVersion};
  }
  return missing(record, feature_spec(Feature::kEmbedding).required_evidence);
}

std::optional<AugmentBlocker> augment_blocker(const TrackAnalysis& record,
                                              std::string_view feature) {
  const FeatureSpec* spec = find_feature(feature);
  // An unknown name is reported before the schema check.
  if (spec == nullptr) return UnknownFeature{};
  if (record.provenance.schema_version != kSchemaVersion) {
    return SchemaMismatch{record.provenance.schema_version, kSchemaVersion};
  }
  switch (spec->dependency_class) {
    // Audio- and FrameCurves-class features are blocked whatever the record holds.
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
  // std::visit needs an overload for every alternative; Text provides one for each of the five.
  return std::visit(Text{}, blocker);
}

}  // namespace kivolt
