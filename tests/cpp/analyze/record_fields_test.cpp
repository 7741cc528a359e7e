/*
 * Feeds a default record to visit_record_fields with a visitor that records each key it is shown,
 * then checks that each evidence name in the feature catalogue is among those keys. A second test
 * checks how evidence_present treats plain, optional and optional-list fields.
 */
#include "analyze/record_fields.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "analyze/augment.h"
#include "analyze/catalogue.h"

namespace kivolt {
namespace {

// Collects the keys of every visited field.
struct KeyCollector {
  // Each visitor hook only inserts its key, so the set holds the name of every field reached,
  // whatever its kind or value.
  std::set<std::string> keys;
  template <typename T>
  void field(const char* key, const T&) { keys.insert(key); }
  template <typename T>
  void count(const char* key, const T&) { keys.insert(key); }
  void mode(const char* key, AnalysisMode) { keys.insert(key); }
  template <typename T>
  void grouped(const char* key, const T&, const T&, bool) { keys.insert(key); }
  template <typename T>
  void fingerprint(const char* key, const T&) { keys.insert(key); }
  template <typename T>
  void tags(const char* key, const T&) { keys.insert(key); }
};

TEST(RecordFields, EveryEvidenceNameIsARecordField) {
  KeyCollector collector;
  // A default record is enough because only key names are collected.
  const TrackAnalysis record;
  visit_record_fields(collector, record);
  for (const FeatureSpec& spec : feature_catalogue()) {
    for (std::string_view name : spec.required_evidence) {
      EXPECT_TRUE(collector.keys.contains(std::string(name)))
          << spec.name << " needs " << name;
    }
  }
}

TEST(RecordFields, EvidencePresenceFollowsTheFieldKind) {
  TrackAnalysis r;
  // Plain fields are always present, even as 0 or an empty list.
  EXPECT_TRUE(evidence_present(r, "bpm"));
  EXPECT_TRUE(evidence_present(r, "beats"));
  // energy is unset in a default record, so it is absent until given any value, 0 included.
  EXPECT_FALSE(evidence_present(r, "energy"));
  r.energy = 0.0f;
  EXPECT_TRUE(evidence_present(r, "energy"));
  // Optional lists count only when they hold values.
  r.chroma_mean = std::vector<float>{};
  EXPECT_FALSE(evidence_present(r, "chroma_mean"));
  r.chroma_mean = std::vector<float>(12, 0.0f);
  EXPECT_TRUE(evidence_present(r, "chroma_mean"));
  // An unknown name reads as absent rather than failing.
  EXPECT_FALSE(evidence_present(r, "no_such_field"));
}

}  // namespace
}  // namespace kivolt
