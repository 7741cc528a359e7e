/*
 * Tests AnalysisConfig and its parsing. It covers mode names, checking and canonicalising feature
 * lists, which features a config wants (computes) and emits (reports), when extended or aggression
 * work is needed, the embedding-version gate on attached models, and parse_config loading model
 * files. make_config builds configs directly, with placeholder models that carry only an embedding
 * version. The ParseConfig fixture writes real model JSON into a scratch directory, so loading and
 * validation errors come from actual file contents.
 */
#include "analyze/config.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../models/model_files.h"
#include "analyze/catalogue.h"

namespace kivolt {
namespace {

using Names = std::vector<std::string>;

// The valid-feature list that ends every unknown-feature message, in catalogue order and separated
// by ", ". It must match the catalogue row for row.
constexpr char kAllFeatures[] =
    "bpm, beats, onsets, rms, dynamic_range, centroid, zcr, onset_density, "
    "bandwidth, rolloff, flatness, contrast, mfcc, chroma, chords, "
    "dissonance, energy, danceability, key, valence, acousticness, "
    "tempo_curve, time_signature, beatgrid, structure, embedding, "
    "aggression, fingerprint, loudness, silence, key_candidates, vocalness, "
    "mood, instrumentalness, tags";

// Which placeholder model make_config attaches, if any.
enum class Models { kNone, kGenre, kVocalness };

// Copies the feature list into the config's set. The model holds only embedding_version. A
// vocalness model wraps it as its network. The default version 2 is the one the gate test accepts.
AnalysisConfig make_config(AnalysisMode mode, std::optional<Names> features,
                           Models models = Models::kNone,
                           uint32_t embedding_version = 2) {
  // Everything not set here keeps AnalysisConfig's defaults.
  AnalysisConfig config;
  config.mode = mode;
  if (features) config.features.emplace(features->begin(), features->end());
  models::GenreModel model;
  model.embedding_version = embedding_version;
  if (models == Models::kGenre) {
    config.genre_model = std::make_shared<const models::GenreModel>(model);
  } else if (models == Models::kVocalness) {
    models::VocalnessModel vocalness;
    vocalness.network = model;
    config.vocalness_model =
        std::make_shared<const models::VocalnessModel>(vocalness);
  }
  return config;
}

// mode is nullopt when the text must be rejected.
struct ModeCase {
  std::string_view text;
  std::optional<AnalysisMode> mode;
};

// Only ASCII case is folded. Padding, extra letters, unknown words and a full-width first letter
// all fail.
TEST(AnalysisMode, ParsesTheThreeNamesIgnoringCase) {
  const ModeCase kCases[] = {
      {"compact", AnalysisMode::kCompact},
      {"PlayList", AnalysisMode::kPlaylist},
      {"FULL", AnalysisMode::kFull},
      {"Full", AnalysisMode::kFull},
      {"fast", std::nullopt},
      {"", std::nullopt},
      {"full ", std::nullopt},
      {"fulll", std::nullopt},
      // Full-width letters lower-case to full-width letters, not ASCII.
      {"\xEF\xBC\xA6ULL", std::nullopt},
  };
  for (const ModeCase& c : kCases) {
    EXPECT_EQ(analysis_mode_from_str(c.text), c.mode) << c.text;
  }
  EXPECT_EQ(analysis_mode_text(AnalysisMode::kPlaylist), "playlist");
  // The rejected text is quoted exactly as given, case included.
  EXPECT_EQ(invalid_mode_message("Fast"),
            "Invalid mode 'Fast'. Valid modes: 'compact', 'playlist', 'full'");
}

// An empty unknown means the list must validate.
struct ValidateCase {
  std::optional<Names> features;
  std::string unknown;  // empty: valid
};

// Unknown names are listed sorted by bytes, not by letters. "Bar" comes before "foo" because 'B'
// (0x42) < 'f' (0x66), and "bpm " comes before "b\xC3\xA9" because 'p' (0x70) < 0xC3. A missing
// list, an empty list, and names differing only in case all pass.
TEST(AnalysisConfig, ValidateFeaturesListsUnknownNamesInByteOrder) {
  const ValidateCase kCases[] = {
      {std::nullopt, ""},
      {Names{}, ""},
      {Names{"BPM", "bpm", "Tags"}, ""},
      {Names{"bpm", "foo", "Bar"}, "Bar, foo"},
      {Names{"bpm ", "b\xC3\xA9", "bpm"}, "bpm , b\xC3\xA9"},
  };
  for (const ValidateCase& c : kCases) {
    // The mode does not matter for validation, so every case uses full.
    const Status status =
        make_config(AnalysisMode::kFull, c.features).validate_features();
    if (c.unknown.empty()) {
      EXPECT_TRUE(status.ok()) << status.error().message();
      continue;
    }
    ASSERT_TRUE(status.is_error());
    EXPECT_EQ(status.error().kind(), ErrorKind::kInvalidParameter);
    EXPECT_EQ(status.error().param(), "features");
    EXPECT_EQ(status.error().message(),
              "Invalid parameter `features`: unknown feature(s): " + c.unknown +
                  "; valid features: " + kAllFeatures);
  }
}

// No list stays nullopt and an empty list stays empty. Otherwise, unknown names are dropped and
// the rest are lower-cased, merged and sorted: "Key", "BPM", "bpm", "Beats" become beats, bpm,
// key.
TEST(AnalysisConfig, RequestedFeatureNamesAreCanonicalSortedAndUnique) {
  EXPECT_EQ(
      make_config(AnalysisMode::kFull, std::nullopt).requested_feature_names(),
      std::nullopt);
  EXPECT_EQ(make_config(AnalysisMode::kFull, Names{}).requested_feature_names(),
            Names{});
  EXPECT_EQ(make_config(AnalysisMode::kCompact,
                        Names{"Key", "BPM", "bpm", "nope", "Beats"})
                .requested_feature_names(),
            (Names{"beats", "bpm", "key"}));
}

// wants means the feature is computed. emits means it appears in the output. A feature can be
// wanted only as input to another.
struct WantsCase {
  AnalysisMode mode;
  std::optional<Names> features;
  Models models;
  std::string_view name;
  bool wants;
  bool emits;
};

TEST(AnalysisConfig, WantsAndEmitsFollowModeFeaturesAndModels) {
  using enum AnalysisMode;
  const Names embedding = {"embedding"};
  const Names aggression = {"aggression"};
  // With no list, the mode decides. An empty list turns everything off. beatgrid is on only when
  // it is named.
  const WantsCase kCases[] = {
      {kCompact, std::nullopt, Models::kNone, "bpm", false, false},
      {kCompact, std::nullopt, Models::kNone, "key", false, false},
      {kPlaylist, std::nullopt, Models::kNone, "key", true, true},
      {kPlaylist, std::nullopt, Models::kNone, "tempo_curve", false, false},
      {kPlaylist, std::nullopt, Models::kNone, "beatgrid", false, false},
      {kFull, std::nullopt, Models::kNone, "tempo_curve", true, true},
      {kFull, std::nullopt, Models::kNone, "beatgrid", false, false},
      {kFull, Names{}, Models::kNone, "bpm", false, false},
      {kCompact, Names{"BPM"}, Models::kNone, "bpm", true, true},
      {kCompact, Names{"Beatgrid"}, Models::kNone, "beatgrid", true, true},
      {kFull, Names{"bpm"}, Models::kNone, "key", false, false},
      // The embedding pulls in its own inputs, and only those.
      {kCompact, embedding, Models::kNone, "mfcc", true, true},
      {kCompact, embedding, Models::kNone, "chords", true, true},
      {kCompact, Names{"EMBEDDING"}, Models::kNone, "rolloff", true, true},
      {kCompact, embedding, Models::kNone, "structure", false, false},
      {kCompact, embedding, Models::kNone, "tempo_curve", false, false},
      // Aggression computes three descriptors without emitting them.
      {kCompact, aggression, Models::kNone, "energy", true, false},
      {kCompact, Names{"Aggression"}, Models::kNone, "dissonance", true, false},
      {kCompact, aggression, Models::kNone, "danceability", true, false},
      {kCompact, aggression, Models::kNone, "key", false, false},
      {kCompact, aggression, Models::kNone, "aggression", true, true},
      {kFull, aggression, Models::kNone, "energy", true, false},
      // A model needs the descriptors its input is built from.
      {kCompact, std::nullopt, Models::kGenre, "key", true, false},
      {kCompact, std::nullopt, Models::kGenre, "chords", true, false},
      {kCompact, std::nullopt, Models::kGenre, "mfcc", false, false},
      {kPlaylist, std::nullopt, Models::kGenre, "valence", true, true},
      {kCompact, Names{"vocalness"}, Models::kVocalness, "valence", true,
       false},
      {kCompact, Names{"vocalness"}, Models::kVocalness, "vocalness", true,
       true},
      {kCompact, Names{}, Models::kVocalness, "embedding", false, false},
  };
  // find_feature is dereferenced without a check, so every name in the table must be a catalogue
  // row.
  for (const WantsCase& c : kCases) {
    const AnalysisConfig config = make_config(c.mode, c.features, c.models);
    const Feature feature = find_feature(c.name)->feature;
    EXPECT_EQ(config.wants(feature), c.wants)
        << c.name << " mode " << analysis_mode_text(c.mode);
    EXPECT_EQ(config.emits(feature), c.emits)
        << c.name << " mode " << analysis_mode_text(c.mode);
  }
}

struct ModeDefaultCase {
  AnalysisMode mode;
  size_t first_rows;  // the first n catalogue rows are on, the rest off
};

// Each mode's default is a prefix of the catalogue: compact turns on none, playlist the first 21
// rows, full the first 23. wants and emits agree for every row.
TEST(AnalysisConfig, WithoutAFeatureListTheModeTurnsOnALeadingBlockOfRows) {
  // Rows 0-20 are neither opt-in nor full-only, 21-22 are full-only, the
  // rest opt-in.
  const ModeDefaultCase kCases[] = {{AnalysisMode::kCompact, 0},
                                    {AnalysisMode::kPlaylist, 21},
                                    {AnalysisMode::kFull, 23}};
  for (const ModeDefaultCase& c : kCases) {
    const AnalysisConfig config = make_config(c.mode, std::nullopt);
    const std::span<const FeatureSpec> rows = feature_catalogue();
    for (size_t i = 0; i < rows.size(); ++i) {
      // The catalogue must keep this order for the prefix rule to hold.
      EXPECT_EQ(config.wants(rows[i].feature), i < c.first_rows)
          << rows[i].name << " in " << analysis_mode_text(c.mode);
      EXPECT_EQ(config.emits(rows[i].feature), i < c.first_rows)
          << rows[i].name << " in " << analysis_mode_text(c.mode);
    }
  }
}

struct ExtendedCase {
  AnalysisMode mode;
  std::optional<Names> features;
  Models models;
  bool needs_extended;
  bool needs_aggression;
};

// An attached model or the aggression feature makes extended work necessary even when the list
// does not name it. needs_aggression is true only when aggression is named, ignoring case. Cheap
// names like bpm, zcr, beatgrid and tags need no extended work even in full mode, and neither does
// an unknown name next to loudness.
TEST(AnalysisConfig, NeedsExtendedAndNeedsAggression) {
  using enum AnalysisMode;
  const ExtendedCase kCases[] = {
      {kCompact, std::nullopt, Models::kNone, false, false},
      {kPlaylist, std::nullopt, Models::kNone, true, false},
      {kFull, std::nullopt, Models::kNone, true, false},
      {kCompact, std::nullopt, Models::kGenre, true, false},
      {kFull, Names{}, Models::kNone, false, false},
      {kFull, Names{}, Models::kVocalness, true, false},
      {kCompact, Names{"aggression"}, Models::kNone, true, true},
      {kCompact, Names{"AGGRESSION", "bpm"}, Models::kNone, true, true},
      {kFull, Names{"bpm", "zcr", "beatgrid", "tags"}, Models::kNone, false,
       false},
      {kCompact, Names{"bpm", "Chroma"}, Models::kNone, true, false},
      {kCompact, Names{"unknown", "loudness"}, Models::kNone, false, false},
      {kCompact, Names{"embedding"}, Models::kNone, true, false},
  };
  for (const ExtendedCase& c : kCases) {
    const AnalysisConfig config = make_config(c.mode, c.features, c.models);
    // The feature count only labels failure messages.
    const size_t n = c.features ? c.features->size() : 0;
    EXPECT_EQ(config.needs_extended(), c.needs_extended)
        << analysis_mode_text(c.mode) << " with " << n << " features";
    EXPECT_EQ(config.needs_aggression(), c.needs_aggression)
        << analysis_mode_text(c.mode) << " with " << n << " features";
  }
}

struct GateCase {
  std::optional<uint32_t> genre_version;
  std::optional<uint32_t> vocalness_version;
  const char* message;  // null: passes
};

// The build's embedding version is 2. In the {1, 3} case both models mismatch, and only the genre
// model is reported, which shows the genre model is checked first.
TEST(AnalysisConfig, EmbeddingVersionGateChecksTheGenreModelFirst) {
  const GateCase kCases[] = {
      {std::nullopt, std::nullopt, nullptr},
      {2, 2, nullptr},
      {1, 3,
       "Genre model error: genre model embedding_version 1 does not match "
       "this build's embedding version 2; re-export the model against the "
       "current embedding"},
      {2, 3,
       "Genre model error: vocalness model embedding_version 3 does not "
       "match this build's embedding version 2; re-export the model against "
       "the current embedding"},
  };
  for (const GateCase& c : kCases) {
    AnalysisConfig config = make_config(AnalysisMode::kCompact, std::nullopt);
    if (c.genre_version) {
      // Reuses make_config to build a placeholder model with the wanted version, then moves it
      // onto this config.
      config.genre_model = make_config(AnalysisMode::kCompact, std::nullopt,
                                       Models::kGenre, *c.genre_version)
                               .genre_model;
    }
    if (c.vocalness_version) {
      config.vocalness_model =
          make_config(AnalysisMode::kCompact, std::nullopt, Models::kVocalness,
                      *c.vocalness_version)
              .vocalness_model;
    }
    const Status status = config.check_model_embedding_versions();
    if (c.message == nullptr) {
      EXPECT_TRUE(status.ok()) << status.error().message();
    } else {
      ASSERT_TRUE(status.is_error());
      EXPECT_EQ(status.error().message(), c.message);
    }
  }
}

// Writes a model file with the given labels, the default layers, and a head that tests can
// replace, such as one carrying a blank id.
class ParseConfig : public ::testing::Test {
 protected:
  std::string write(std::string_view name, std::string_view labels,
                    std::string_view head = models::testing::kDefaultHead) {
    return dir_.write(name,
                      models::testing::model_text(
                          labels, models::testing::default_layers(), head));
  }
  // A per-test scratch directory, so the file names do not clash between tests.
  models::testing::ScratchDir dir_;
};

// The feature list is kept as given, apart from exact duplicates: "BPM", "bpm" and the unknown
// "foo" all stay, so parse_config itself does not check names. vocal_index is 1 because the second
// label, "VOCAL", matches ignoring case.
TEST_F(ParseConfig, KeepsRequestAndLoadsBothModels) {
  const std::string genre = write("genre.json", R"(["rock","jazz"])");
  const std::string vocal = write("vocal.json", R"(["Instrumental","VOCAL"])");
  const Result<AnalysisConfig> config =
      parse_config(AnalysisMode::kPlaylist, Names{"bpm", "BPM", "bpm", "foo"},
                   60.0f, 180.0f, genre, vocal);
  ASSERT_TRUE(config.ok()) << config.error().message();
  const AnalysisConfig& c = config.value();
  EXPECT_EQ(c.mode, AnalysisMode::kPlaylist);
  EXPECT_EQ(c.features, (std::set<std::string>{"BPM", "bpm", "foo"}));
  EXPECT_EQ(c.bpm_min, 60.0f);
  EXPECT_EQ(c.bpm_max, 180.0f);
  ASSERT_NE(c.genre_model, nullptr);
  EXPECT_EQ(c.genre_model->labels, (Names{"rock", "jazz"}));
  ASSERT_NE(c.vocalness_model, nullptr);
  EXPECT_EQ(c.vocalness_model->vocal_index, 1u);
}

// With every option absent, nothing is loaded or set.
TEST_F(ParseConfig, WithoutOptionsHoldsNothing) {
  const Result<AnalysisConfig> config =
      parse_config(AnalysisMode::kCompact, std::nullopt, std::nullopt,
                   std::nullopt, std::nullopt, std::nullopt);
  ASSERT_TRUE(config.ok());
  EXPECT_FALSE(config.value().features.has_value());
  EXPECT_FALSE(config.value().bpm_min.has_value());
  EXPECT_EQ(config.value().genre_model, nullptr);
  EXPECT_EQ(config.value().vocalness_model, nullptr);
}

struct ModelFileCase {
  const char* what;
  std::optional<std::string> genre;
  std::optional<std::string> vocalness;
  std::string message;
};

// The genre file is read before the vocalness file: a broken genre file next to a missing
// vocalness file reports the JSON error. Every failure is a model error carrying the "Genre model
// error: " prefix, whether it comes from reading, JSON parsing, or the vocalness label and id
// checks.
TEST_F(ParseConfig, ReportsTheFirstUnusableModel) {
  const std::string missing = dir_.path() + "/missing.json";
  const std::string good = write("good.json", R"(["vocal","instrumental"])");
  // The head's id is two spaces, which the vocalness id check treats as blank.
  const std::string blank_id =
      write("blank.json", R"(["vocal","instrumental"])",
            R"("format_version":1,"embedding_version":2,"id":"  ")");
  const std::string genre_only = write("genre.json", R"(["rock","jazz"])");
  // The JSON breaks at byte 12, where '}' follows '[', and the expected message names that byte.
  const std::string broken = dir_.write("broken.json", "{\"labels\": [}");
  const ModelFileCase kCases[] = {
      {"missing genre file", missing, good,
       "could not read model file " + missing + ": No such file or directory"},
      {"genre checked first", broken, missing,
       "invalid model JSON: unexpected character '}' at byte 12"},
      {"vocalness file", good, broken,
       "invalid model JSON: unexpected character '}' at byte 12"},
      {"blank vocalness id", std::nullopt, blank_id,
       "vocalness model: `id` is required (non-empty) — it identifies the "
       "model in analysis provenance"},
      {"no vocal label", std::nullopt, genre_only,
       "vocalness model: one label must be \"vocal\""},
  };
  for (const ModelFileCase& c : kCases) {
    const Result<AnalysisConfig> config =
        parse_config(AnalysisMode::kFull, std::nullopt, std::nullopt,
                     std::nullopt, c.genre, c.vocalness);
    ASSERT_TRUE(config.is_error()) << c.what;
    EXPECT_EQ(config.error().kind(), ErrorKind::kModelError) << c.what;
    EXPECT_EQ(config.error().message(), "Genre model error: " + c.message)
        << c.what;
  }
}

}  // namespace
}  // namespace kivolt
