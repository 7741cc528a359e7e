/*
 * Checks the feature catalogue: find_feature matches names ignoring ASCII case only,
 * analysis_feature_names lists each row once in catalogue order, and feature_dependencies gives
 * each row's dependency class as text.
 */
#include "analyze/catalogue.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace kivolt {
namespace {

struct FindCase {
  std::string_view requested;
  const char* row;  // null: no row
};

// A trailing space, the empty string, an unknown name, and a name with a non-ASCII letter inside
// all fail to match.
TEST(FeatureCatalogue, FindsRowsIgnoringAsciiCaseOnly) {
  const FindCase kCases[] = {
      {"bpm", "bpm"},
      {"BPM", "bpm"},
      {"Time_Signature", "time_signature"},
      {"KEY_CANDIDATES", "key_candidates"},
      {"tags", "tags"},
      {"bpm ", nullptr},
      {"", nullptr},
      {"genre", nullptr},
      {"b\xD0\xA0m", nullptr},  // a Cyrillic capital letter inside
  };
  for (const FindCase& c : kCases) {
    const FeatureSpec* spec = find_feature(c.requested);
    if (c.row == nullptr) {
      EXPECT_EQ(spec, nullptr) << c.requested;
    } else {
      ASSERT_NE(spec, nullptr) << c.requested;
      EXPECT_EQ(spec->name, c.row);
    }
  }
}

// The list has kFeatureCount entries, and the set built from it has the same size, so no name
// appears twice.
TEST(FeatureCatalogue, NamesAreUniqueAndInCatalogueOrder) {
  const std::vector<std::string_view> names = analysis_feature_names();
  ASSERT_EQ(names.size(), kFeatureCount);
  EXPECT_EQ(std::set<std::string_view>(names.begin(), names.end()).size(),
            kFeatureCount);
  EXPECT_EQ(names.front(), "bpm");
  EXPECT_EQ(names.back(), "tags");
}

// Rows are looked up by catalogue position: row 25 is embedding with 18 evidence entries, and rows
// 0, 6 and 7 show three other class texts.
TEST(FeatureCatalogue, PublicFormCarriesTheClassAsText) {
  const std::vector<FeatureDependency> rows = feature_dependencies();
  ASSERT_EQ(rows.size(), kFeatureCount);
  const FeatureDependency& embedding = rows[25];
  EXPECT_EQ(embedding.name, "embedding");
  EXPECT_EQ(embedding.dependency_class, "embedding");
  EXPECT_EQ(embedding.required_evidence.size(), 18u);
  EXPECT_EQ(rows[6].dependency_class, "audio");    // zcr
  EXPECT_EQ(rows[7].dependency_class, "scalars");  // onset_density
  EXPECT_EQ(rows[0].dependency_class, "frame_curves");
}

}  // namespace
}  // namespace kivolt
