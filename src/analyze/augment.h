// Whether a feature can be recomputed from a cached analysis without the
// audio ("decode-free"), and why not: the stored evidence each catalogue
// feature needs, and the version gates of the record.
//
// Thread safety: pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "analyze/catalogue.h"
#include "analyze/track_analysis.h"

namespace kivolt {

struct UnknownFeature {};
struct NeedsAudio {
  DependencyClass dependency_class;
};
struct SchemaMismatch {
  uint32_t record, current;
};
struct EmbeddingMismatch {
  uint32_t record, current;
};
struct MissingEvidence {
  std::vector<std::string_view> names;  // in the feature's evidence order
};
using AugmentBlocker = std::variant<UnknownFeature, NeedsAudio, SchemaMismatch,
                                    EmbeddingMismatch, MissingEvidence>;

// Whether the record holds the evidence field `name`.
bool evidence_present(const TrackAnalysis& record, std::string_view name);

// What keeps the embedding from being rebuilt from the record, if anything.
std::optional<AugmentBlocker> embedding_evidence_blocker(
    const TrackAnalysis& record);

// What keeps `feature` (any text) from being recomputed decode-free.
std::optional<AugmentBlocker> augment_blocker(const TrackAnalysis& record,
                                              std::string_view feature);

// The blocker as callers read it, e.g. "missing evidence: key, energy".
std::string blocker_text(const AugmentBlocker& blocker);

}  // namespace kivolt
