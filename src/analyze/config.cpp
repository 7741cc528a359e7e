#include "analyze/config.h"

#include <algorithm>
#include <utility>

#include "analyze/catalogue.h"
#include "genre/load.h"
#include "util/ascii.h"

namespace kivolt {
namespace {

// Indexed by AnalysisMode.
constexpr std::string_view kModeTexts[] = {"compact", "playlist", "full"};

// Descriptors a genre or vocalness model's input (the embedding) is built
// from; computed whenever a model is configured.
constexpr std::string_view kModelInputs[] = {
    "key", "energy", "chords", "valence", "dissonance", "danceability"};

// Descriptors the aggression rank reads.
constexpr std::string_view kAggressionInputs[] = {"danceability", "dissonance",
                                                  "energy"};

// Features the embedding is computed from; requesting the embedding emits
// them too.
constexpr std::string_view kEmbeddingInputs[] = {
    "key",      "mfcc",      "chroma",     "energy",
    "chords",   "rolloff",   "valence",    "flatness",
    "contrast", "bandwidth", "dissonance", "danceability"};

template <size_t N>
bool contains(const std::string_view (&names)[N], std::string_view name) {
  return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

// The row of an internal (catalogue-spelled) name; a name outside the
// catalogue is a bug in the caller.
Result<const FeatureSpec*> registered(std::string_view name) {
  const FeatureSpec* spec = find_feature(name);
  if (spec == nullptr) {
    return InternalFault{"internal feature name must be registered"};
  }
  return spec;
}

std::string join(const auto& names) {
  std::string out;
  for (const auto& name : names) {
    if (!out.empty()) out += ", ";
    out += name;
  }
  return out;
}

// Whether a requested name matches `name` ignoring ASCII case. Requires a
// feature list.
bool requested(const std::set<std::string>& features, std::string_view name) {
  return std::any_of(
      features.begin(), features.end(),
      [name](const std::string& f) { return ascii_iequals(f, name); });
}

// Whether the mode alone (no feature list) turns the row on.
bool mode_default(AnalysisMode mode, const FeatureSpec& spec) {
  if (spec.opt_in_only) return false;
  switch (mode) {
    case AnalysisMode::kCompact:
      return false;
    case AnalysisMode::kPlaylist:
      return !spec.full_only;
    case AnalysisMode::kFull:
      return true;
  }
  return false;
}

bool emits_row(const AnalysisConfig& config, const FeatureSpec& spec) {
  if (!config.features) return mode_default(config.mode, spec);
  if (requested(*config.features, spec.name)) return true;
  return requested(*config.features, "embedding") &&
         contains(kEmbeddingInputs, spec.name);
}

}  // namespace

std::optional<AnalysisMode> analysis_mode_from_str(std::string_view text) {
  // ASCII case folding gives the same answer as full Unicode lower-casing
  // here: the only non-ASCII characters that lower-case to ASCII letters are
  // KELVIN SIGN (to 'k') and DOTTED CAPITAL I (to 'i' plus a combining dot),
  // and neither can complete one of the three names.
  for (size_t i = 0; i < std::size(kModeTexts); ++i) {
    if (ascii_iequals(text, kModeTexts[i])) return static_cast<AnalysisMode>(i);
  }
  return std::nullopt;
}

std::string_view analysis_mode_text(AnalysisMode mode) {
  return kModeTexts[static_cast<size_t>(mode)];
}

std::string invalid_mode_message(std::string_view text) {
  return "Invalid mode '" + std::string(text) +
         "'. Valid modes: 'compact', 'playlist', 'full'";
}

Status AnalysisConfig::validate_features() const {
  if (!features) return ok_status();
  std::vector<std::string_view> unknown;  // byte order, as the set is
  for (const std::string& name : *features) {
    if (find_feature(name) == nullptr) unknown.push_back(name);
  }
  if (unknown.empty()) return ok_status();
  return KivoltError::invalid_parameter(
      "features", "unknown feature(s): " + join(unknown) +
                      "; valid features: " + join(analysis_feature_names()));
}

bool AnalysisConfig::needs_aggression() const {
  return features && requested(*features, "aggression");
}

bool AnalysisConfig::needs_extended() const {
  if (genre_model || vocalness_model) return true;
  if (needs_aggression()) return true;
  if (!features) return mode != AnalysisMode::kCompact;
  return std::any_of(features->begin(), features->end(),
                     [](const std::string& name) {
                       const FeatureSpec* spec = find_feature(name);
                       return spec != nullptr && spec->needs_extended;
                     });
}

Result<bool> AnalysisConfig::wants(std::string_view name) const {
  KV_ASSIGN_OR_RETURN(const FeatureSpec* spec, registered(name));
  if ((genre_model || vocalness_model) && contains(kModelInputs, spec->name)) {
    return true;
  }
  if (needs_aggression() && contains(kAggressionInputs, spec->name)) {
    return true;
  }
  return emits_row(*this, *spec);
}

Result<bool> AnalysisConfig::emits(std::string_view name) const {
  KV_ASSIGN_OR_RETURN(const FeatureSpec* spec, registered(name));
  return emits_row(*this, *spec);
}

std::optional<std::vector<std::string>>
AnalysisConfig::requested_feature_names() const {
  if (!features) return std::nullopt;
  std::set<std::string> names;
  for (const std::string& name : *features) {
    if (const FeatureSpec* spec = find_feature(name)) {
      names.emplace(spec->name);
    }
  }
  return std::vector<std::string>(names.begin(), names.end());
}

Status AnalysisConfig::check_model_embedding_versions() const {
  if (genre_model) KV_TRY(genre_model->check_embedding_version("genre"));
  if (vocalness_model) {
    KV_TRY(vocalness_model->check_embedding_version("vocalness"));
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
  if (features) config.features.emplace(features->begin(), features->end());
  if (genre_model_path) {
    KV_ASSIGN_OR_RETURN(genre::GenreModel model,
                        genre::load(*genre_model_path));
    config.genre_model =
        std::make_shared<const genre::GenreModel>(std::move(model));
  }
  if (vocalness_model_path) {
    KV_ASSIGN_OR_RETURN(genre::GenreModel model,
                        genre::load(*vocalness_model_path));
    KV_ASSIGN_OR_RETURN(
        genre::VocalnessModel vocalness,
        genre::VocalnessModel::from_genre_model(std::move(model)));
    config.vocalness_model =
        std::make_shared<const genre::VocalnessModel>(std::move(vocalness));
  }
  return config;
}

}  // namespace kivolt
