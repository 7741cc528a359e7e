/*
 * Turns a caller's mode, feature list, tempo range and model paths into an AnalysisConfig, and
 * answers the per-feature questions the pipeline asks of it. Feature names are matched to
 * catalogue rows ignoring ASCII case; without a list, the mode and each row's flags decide. wants
 * widens emits with the inputs that configured models and the aggression rank read, and
 * needs_extended tells whether the extended frame analysis must run. parse_config loads model
 * files but leaves feature names to validate_features.
 */
#include "analyze/config.h"

#include <algorithm>
#include <utility>

#include "analyze/catalogue.h"
#include "models/load.h"
#include "util/ascii.h"

namespace kivolt {
namespace {

// Indexed by AnalysisMode.
constexpr std::string_view kModeTexts[] = {"compact", "playlist", "full"};

using F = Feature;

// Descriptors a genre or vocalness model's input (the embedding) is built
// from; computed whenever a model is configured.
constexpr F kModelInputs[] = {F::kKey,     F::kEnergy,     F::kChords,
                              F::kValence, F::kDissonance, F::kDanceability};

// Descriptors the aggression rank reads.
constexpr F kAggressionInputs[] = {F::kDanceability, F::kDissonance,
                                   F::kEnergy};

// Features the embedding is computed from; requesting the embedding emits
// them too.
constexpr F kEmbeddingInputs[] = {
    F::kKey,      F::kMfcc,      F::kChroma,     F::kEnergy,
    F::kChords,   F::kRolloff,   F::kValence,    F::kFlatness,
    F::kContrast, F::kBandwidth, F::kDissonance, F::kDanceability};

// Linear membership test over one of the fixed feature lists above.
template <size_t N>
bool contains(const F (&features)[N], F feature) {
  return std::find(std::begin(features), std::end(features), feature) !=
         std::end(features);
}

// Comma-separated join for error messages; an empty range gives an empty string.
std::string join(const auto& names) {
  std::string out;
  for (const auto& name : names) {
    if (!out.empty()) out += ", ";
    out += name;
  }
  return out;
}

// Whether the mode alone (no feature list) turns the row on.
bool mode_default(AnalysisMode mode, const FeatureSpec& spec) {
  // Opt-in rows stay off in every mode. Example: Playlist turns bpm on and tempo_curve (full_only)
  // off; beatgrid (opt_in_only) is off even in Full; Compact turns no row on.
  if (spec.opt_in_only) return false;
  switch (mode) {
    case AnalysisMode::kCompact:
      return false;
    case AnalysisMode::kPlaylist:
      return !spec.full_only;
    case AnalysisMode::kFull:
      return true;
  }
  // Reached only for a value outside the three modes.
  return false;
}

}  // namespace

std::optional<AnalysisMode> analysis_mode_from_str(std::string_view text) {
  // ASCII case folding gives the same answer as full Unicode lower-casing
  // here: the only non-ASCII characters that lower-case to ASCII letters are
  // KELVIN SIGN (to 'k') and DOTTED CAPITAL I (to 'i' plus a combining dot),
  // and neither can complete one of the three names.
  for (size_t i = 0; i < std::size(kModeTexts); ++i) {
    // The index becomes the mode, so kModeTexts must list the texts in AnalysisMode order.
    if (ascii_iequals(text, kModeTexts[i])) return static_cast<AnalysisMode>(i);
  }
  return std::nullopt;
}

std::string_view analysis_mode_text(AnalysisMode mode) {
  // Indexed by the mode's value through the same ordered table.
  return kModeTexts[static_cast<size_t>(mode)];
}

std::string invalid_mode_message(std::string_view text) {
  return "Invalid mode '" + std::string(text) +
         "'. Valid modes: 'compact', 'playlist', 'full'";
}

Status AnalysisConfig::validate_features() const {
  // With no list the mode decides, so there is nothing to reject.
  if (!features) return ok_status();
  std::vector<std::string_view> unknown;  // byte order, as the set is
  // Iterating the set yields byte order with exact duplicates already collapsed; "Bpm" is accepted
  // because find_feature ignores case.
  for (const std::string& name : *features) {
    if (find_feature(name) == nullptr) unknown.push_back(name);
  }
  if (unknown.empty()) return ok_status();
  // Example: {"bpm", "foo"} gives "unknown feature(s): foo; valid features: bpm, beats, ..." with
  // all 35 names in catalogue order.
  return KivoltError::invalid_parameter(
      "features", "unknown feature(s): " + join(unknown) +
                      "; valid features: " + join(analysis_feature_names()));
}

bool AnalysisConfig::requested(Feature feature) const {
  const std::string_view name = feature_spec(feature).name;
  // With no list nothing counts as requested, even though the mode may still emit the feature.
  return features &&
         std::any_of(features->begin(), features->end(),
                     [name](const std::string& f) { return ascii_iequals(f, name); });
}

bool AnalysisConfig::needs_aggression() const {
  return requested(Feature::kAggression);
}

bool AnalysisConfig::needs_extended() const {
  // Models and aggression pull in descriptors such as dissonance, whose rows need the extended
  // analysis, so they force it whatever the list says.
  if (genre_model || vocalness_model) return true;
  if (needs_aggression()) return true;
  // With no list, Playlist and Full default on rows that need the extended analysis; Compact
  // defaults on no row.
  if (!features) return mode != AnalysisMode::kCompact;
  // Unknown names are skipped here; validate_features is what reports them.
  return std::any_of(features->begin(), features->end(),
                     [](const std::string& name) {
                       const FeatureSpec* spec = find_feature(name);
                       return spec != nullptr && spec->needs_extended;
                     });
}

bool AnalysisConfig::wants(Feature feature) const {
  // Configured models need their inputs computed even when they are not emitted. Example: mode
  // Compact, no list and a genre model give wants(kKey) true while emits(kKey) is false.
  if ((genre_model || vocalness_model) && contains(kModelInputs, feature)) {
    return true;
  }
  if (needs_aggression() && contains(kAggressionInputs, feature)) return true;
  return emits(feature);
}

bool AnalysisConfig::emits(Feature feature) const {
  if (!features) return mode_default(mode, feature_spec(feature));
  if (requested(feature)) return true;
  // Requesting the embedding also emits the features it is built from: with {"embedding"},
  // emits(kMfcc) is true but emits(kZcr) is false.
  return requested(Feature::kEmbedding) && contains(kEmbeddingInputs, feature);
}

std::optional<std::vector<std::string>>
AnalysisConfig::requested_feature_names() const {
  if (!features) return std::nullopt;
  // The std::set sorts by bytes and drops duplicates that case folding creates: {"BPM", "bpm",
  // "xyz"} gives {"bpm"}.
  std::set<std::string> names;
  for (const std::string& name : *features) {
    if (const FeatureSpec* spec = find_feature(name)) {
      names.emplace(spec->name);
    }
  }
  return std::vector<std::string>(names.begin(), names.end());
}

Status AnalysisConfig::check_model_embedding_versions() const {
  // The genre model is checked first, so when both models mismatch, the genre error is the one
  // returned.
  if (genre_model) KV_TRY(genre_model->check_embedding_version("genre"));
  if (vocalness_model) {
    KV_TRY(vocalness_model->network.check_embedding_version("vocalness"));
  }
  return ok_status();
}

Result<AnalysisConfig> parse_config(
    AnalysisMode mode, const std::optional<std::vector<std::string>>& features,
    std::optional<float> bpm_min, std::optional<float> bpm_max,
    const std::optional<std::string>& genre_model_path,
    const std::optional<std::string>& vocalness_model_path) {
  AnalysisConfig config;
  config.mode = mode;
  config.bpm_min = bpm_min;
  config.bpm_max = bpm_max;
  // Exact duplicates collapse here; names differing only in case stay separate until lookup.
  if (features) config.features.emplace(features->begin(), features->end());
  if (genre_model_path) {
    KV_ASSIGN_OR_RETURN(models::GenreModel model,
                        models::load(*genre_model_path));
    config.genre_model =
        std::make_shared<const models::GenreModel>(std::move(model));
  }
  if (vocalness_model_path) {
    // The vocalness file is loaded in the genre model format and then converted; a failed
    // conversion returns an error just as a failed load does.
    KV_ASSIGN_OR_RETURN(models::GenreModel model,
                        models::load(*vocalness_model_path));
    KV_ASSIGN_OR_RETURN(
        models::VocalnessModel vocalness,
        models::VocalnessModel::from_genre_model(std::move(model)));
    config.vocalness_model =
        std::make_shared<const models::VocalnessModel>(std::move(vocalness));
  }
  return config;
}

}  // namespace kivolt
