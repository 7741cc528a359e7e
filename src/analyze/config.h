// AnalysisConfig: the validated request that drives one track analysis (or
// every track of a batch): the mode, the feature names the caller asked for,
// the tempo search range and the optional genre and vocalness models. From
// it and the feature catalogue follow which stages run (`wants`) and which
// keys the result carries (`emits`).
//
// Thread safety: immutable once built by parse_config; read concurrently by
// the workers of an analysis. The models are shared by reference count and
// never modified.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "analyze/catalogue.h"
#include "error/kivolt_error.h"
#include "models/genre_model.h"
#include "models/vocalness_model.h"

namespace kivolt {

enum class AnalysisMode : uint8_t { kCompact, kPlaylist, kFull };

// The mode named by `text` ignoring case ("FULL" is kFull); none otherwise.
std::optional<AnalysisMode> analysis_mode_from_str(std::string_view text);

// "compact", "playlist" or "full", as analysis provenance shows it.
std::string_view analysis_mode_text(AnalysisMode mode);

// "Invalid mode '{text}'. Valid modes: 'compact', 'playlist', 'full'", the
// ValueError text for a mode analysis_mode_from_str rejects.
std::string invalid_mode_message(std::string_view text);

struct AnalysisConfig {
  // Tempo search bounds in BPM, passed to beat tracking (which checks them).
  std::optional<float> bpm_min;
  std::optional<float> bpm_max;
  // The requested names exactly as given (exact duplicates collapsed). Absent:
  // the mode decides; empty: nothing beyond the always-computed values.
  std::optional<std::set<std::string>> features;
  std::shared_ptr<const models::GenreModel> genre_model;          // or null
  std::shared_ptr<const models::VocalnessModel> vocalness_model;  // or null
  AnalysisMode mode = AnalysisMode::kCompact;

  // InvalidParameter `features` listing every requested name that is not in
  // the catalogue (byte order) and then all valid names.
  Status validate_features() const;

  // Whether a requested name matches `feature` ignoring ASCII case.
  bool requested(Feature feature) const;

  // Whether the caller asked for the aggression rank.
  bool needs_aggression() const;

  // Whether the extended frame analysis (spectral shape, chroma, MFCC,
  // contrast, dissonance) must run.
  bool needs_extended() const;

  // Whether the pipeline should compute `feature` (which may be more than it
  // emits: models and aggression need inputs the caller did not ask for).
  bool wants(Feature feature) const;

  // Whether the result should carry `feature`.
  bool emits(Feature feature) const;

  // The requested names that are in the catalogue, in catalogue spelling,
  // sorted by byte order without duplicates; none without a feature list.
  std::optional<std::vector<std::string>> requested_feature_names() const;

  // ModelError when a configured model was exported for another embedding
  // version; the genre model is checked first. Run before any analysis work.
  Status check_model_embedding_versions() const;
};

// Builds the configuration of one analysis call and loads the named model
// files (models/load.h). Tempo bounds pass through unchecked and feature names
// are validated later, by validate_features. ModelError when a model file
// cannot be loaded or the vocalness model is unusable ("vocalness model:
// ..."). The mode is parsed by the caller (analysis_mode_from_str), whose
// failure is a plain ValueError rather than a library error.
Result<AnalysisConfig> parse_config(
    AnalysisMode mode, const std::optional<std::vector<std::string>>& features,
    std::optional<float> bpm_min, std::optional<float> bpm_max,
    const std::optional<std::string>& genre_model_path,
    const std::optional<std::string>& vocalness_model_path);

}  // namespace kivolt
