/*
 * Adds features to a cached record by recomputing them on a copy. augment_analysis resolves the
 * names and rejects another schema version. It then asks for each feature's blocker in enum order:
 * an unblocked feature is recomputed from the copy's values through kDecodeFree, an
 * embedding-version mismatch ends the call, and any other blocker is set aside. The genre model is
 * checked the same way against the embedding evidence. Everything set aside goes into a single
 * re-analysis of the audio, whose field groups are copied back. Finally the record's
 * requested-feature list is extended.
 */
#include "analyze/augment_analysis.h"

#include <algorithm>
#include <set>

#include "analyze/augment.h"
#include "analyze/field_groups.h"
#include "analyze/record_descriptors.h"
#include "analyze/record_embedding.h"
#include "similarity/embedding_layout.h"
#include "util/clamp.h"

namespace kivolt {
namespace {

using F = Feature;

// Recomputes one feature from the copy's current values.
using Recompute = Status (*)(TrackAnalysis& r, const AnalysisConfig& config);

// With a model, the probability p comes from the record's embedding, and instrumentalness is its
// complement (p 0.3 gives 0.7). Without a model, the model id is cleared so the record does not
// name a model that was not used.
Status recompute_vocalness(TrackAnalysis& r, const AnalysisConfig& config) {
  if (config.vocalness_model) {
    KV_ASSIGN_OR_RETURN(const float p, config.vocalness_model->try_predict_vocalness(
                                           embed_record(r)));
    r.vocalness = p;
    r.instrumentalness = clamp01(1.0f - p);
    r.provenance.vocalness_model_id = config.vocalness_model->network.id;
    return ok_status();
  }
  r.provenance.vocalness_model_id.reset();
  // The heuristic reads the contrast of bands 2 to 4.
  constexpr size_t kVocalBands = 5;
  // A contrast mean with fewer than five entries has no band 4, so both fields are cleared instead
  // of computed; the dereference relies on the blocker having confirmed the field is present.
  if (r.spectral_contrast_mean->size() < kVocalBands) {
    r.vocalness.reset();
    r.instrumentalness.reset();
    return ok_status();
  }
  const float score = record_vocal_score(r);
  r.vocalness = score;
  r.instrumentalness = clamp01(1.0f - score);
  return ok_status();
}

struct DecodeFree {
  Feature feature;
  Recompute recompute;
};

// Every feature of the Scalars and Embedding classes; the blockers send the
// others to the re-analysis.
constexpr DecodeFree kDecodeFree[] = {
    {F::kOnsetDensity,
     [](TrackAnalysis& r, const AnalysisConfig&) {
       // Onsets per second, e.g. 300 stored onset frames over 150 s give 2.0.
       r.onset_density =
           static_cast<float>(r.onset_frames.size()) / r.duration_sec;
       return ok_status();
     }},
    {F::kEnergy,
     [](TrackAnalysis& r, const AnalysisConfig&) {
       r.energy = record_energy(r);
       return ok_status();
     }},
    {F::kDanceability,
     [](TrackAnalysis& r, const AnalysisConfig&) {
       r.danceability = record_danceability(r);
       return ok_status();
     }},
    {F::kKey,
     [](TrackAnalysis& r, const AnalysisConfig&) {
       store_key_text(detect_key(*r.chroma_mean), r);
       return ok_status();
     }},
    {F::kValence,
     [](TrackAnalysis& r, const AnalysisConfig&) {
       r.valence = record_valence(r, detect_key(*r.chroma_mean));
       return ok_status();
     }},
    {F::kAcousticness,
     [](TrackAnalysis& r, const AnalysisConfig&) {
       r.acousticness = record_acousticness(r);
       return ok_status();
     }},
    {F::kTempoCurve,
     [](TrackAnalysis& r, const AnalysisConfig&) {
       // Uses the record's own rate and hop, so frame indices map to the same times as in the
       // analysis that stored them.
       store_tempo_curve(r, r.provenance.sample_rate, r.provenance.hop_length);
       return ok_status();
     }},
    {F::kEmbedding,
     [](TrackAnalysis& r, const AnalysisConfig&) {
       const Embedding v = embed_record(r);
       r.embedding = std::vector<float>(v.begin(), v.end());
       // Stamps the current version, so later embedding checks on this copy pass.
       r.embedding_version = kEmbeddingVersion;
       return ok_status();
     }},
    {F::kKeyCandidates,
     [](TrackAnalysis& r, const AnalysisConfig&) {
       store_key_candidates(r);
       return ok_status();
     }},
    {F::kVocalness, recompute_vocalness},
    {F::kMood,
     [](TrackAnalysis& r, const AnalysisConfig&) {
       const KeyEstimate key = detect_key(*r.chroma_mean);
       store_mood(record_mood(r, &key), r);
       return ok_status();
     }},
    {F::kInstrumentalness, recompute_vocalness},
};

// Linear search over the table; a feature the blockers let through without an entry here gives
// InternalFault.
Status recompute(Feature feature, TrackAnalysis& r,
                 const AnalysisConfig& config) {
  for (const DecodeFree& d : kDecodeFree) {
    if (d.feature == feature) return d.recompute(r, config);
  }
  return InternalFault{"no decode-free recomputation for " +
                       std::string(feature_spec(feature).name)};
}

std::string joined(const std::vector<std::string>& items, const char* sep) {
  std::string out;
  for (const std::string& item : items) {
    if (!out.empty()) out += sep;
    out += item;
  }
  return out;
}

KivoltError unknown_features(std::vector<std::string> unknown) {
  // Sorted and deduplicated, so {"b", "a", "b"} is reported as "a, b", followed by every catalogue
  // name.
  std::sort(unknown.begin(), unknown.end());
  unknown.erase(std::unique(unknown.begin(), unknown.end()), unknown.end());
  std::vector<std::string> all;
  for (const FeatureSpec& spec : feature_catalogue()) {
    all.emplace_back(spec.name);
  }
  return KivoltError::invalid_parameter(
      "features", "unknown feature(s): " + joined(unknown, ", ") +
                      "; valid features: " + joined(all, ", "));
}

KivoltError embedding_version_error(std::string_view what, uint32_t record) {
  return KivoltError::invalid_parameter(
      "cached", std::string(what) + ": record embedding_version " +
                    std::to_string(record) +
                    " does not match this build's SIMILARITY_VERSION " +
                    std::to_string(kEmbeddingVersion) +
                    "; re-analyze the audio instead");
}

// The detail of a blocked feature inside the missing-audio error.
std::string blocked_detail(Feature feature, const AugmentBlocker& blocker) {
  const std::string name(feature_spec(feature).name);
  // Only NeedsAudio and MissingEvidence reach this point, because unknown names, schema and
  // embedding mismatches return earlier; std::get would throw on any other kind.
  if (const auto* audio = std::get_if<NeedsAudio>(&blocker)) {
    const char* cls = audio->dependency_class == DependencyClass::kAudio
                          ? "Audio"
                          : "FrameCurves";
    return name + ": " + cls + "-class feature needs the decoded audio";
  }
  const auto& missing = std::get<MissingEvidence>(blocker);
  std::vector<std::string> names(missing.names.begin(), missing.names.end());
  return name + ": missing evidence field(s) " + joined(names, ", ");
}

struct Blocked {
  Feature feature;
  AugmentBlocker blocker;
};

// With a model, vocalness and instrumentalness depend only on the embedding evidence, not on the
// catalogue's evidence list for the heuristic.
bool uses_vocalness_model(Feature f, const AnalysisConfig& config) {
  return config.vocalness_model &&
         (f == F::kVocalness || f == F::kInstrumentalness);
}

// The stored feature list, or the mode's defaults, with `added`, sorted and
// without duplicates.
std::vector<std::string> requested_with(const TrackAnalysis& r,
                                        const std::vector<Feature>& added) {
  // std::set gives the sorted, duplicate-free order that is stored.
  std::set<std::string> names;
  if (r.provenance.requested_features) {
    names.insert(r.provenance.requested_features->begin(),
                 r.provenance.requested_features->end());
  } else {
    // A default config with only the mode set, used to ask which features that mode emits by
    // default.
    AnalysisConfig by_mode;
    by_mode.mode = r.provenance.mode;
    for (const FeatureSpec& spec : feature_catalogue()) {
      if (by_mode.emits(spec.feature)) names.emplace(spec.name);
    }
  }
  for (const Feature f : added) names.emplace(feature_spec(f).name);
  return {names.begin(), names.end()};
}

}  // namespace

Result<TrackAnalysis> augment_analysis(const TrackAnalysis& record,
                                       const std::vector<std::string>& features,
                                       const std::optional<std::string>& audio_path,
                                       const AnalysisConfig& config,
                                       const Reanalysis& reanalyse) {
  // All unknown names are collected before failing, so one error lists every one of them.
  std::vector<std::string> unknown;
  std::set<Feature> wanted;
  for (const std::string& name : features) {
    const FeatureSpec* spec = find_feature(name);
    if (spec == nullptr) {
      unknown.push_back(name);
    } else {
      wanted.insert(spec->feature);
    }
  }
  if (!unknown.empty()) return unknown_features(std::move(unknown));
  // Catalogue order is the enum's order.
  const std::vector<Feature> canonical(wanted.begin(), wanted.end());
  KV_TRY(config.check_model_embedding_versions());
  if (record.provenance.schema_version != kSchemaVersion) {
    return KivoltError::invalid_parameter(
        "cached", "record schema_version " +
                      std::to_string(record.provenance.schema_version) +
                      " does not match this build's ANALYSIS_SCHEMA_VERSION " +
                      std::to_string(kSchemaVersion) +
                      "; augmenting would mix field eras \u2014 re-analyze the "
                      "audio instead");
  }

  // `record` is never modified; on any error return the partial copy is discarded.
  TrackAnalysis copy = record;
  std::vector<Blocked> blocked;
  for (const Feature f : canonical) {
    // Blockers are checked and recomputations run on the copy, so a feature reads any values
    // recomputed earlier in enum order.
    const std::optional<AugmentBlocker> blocker =
        uses_vocalness_model(f, config)
            ? embedding_evidence_blocker(copy)
            : augment_blocker(copy, feature_spec(f).name);
    if (!blocker) {
      KV_TRY(recompute(f, copy, config));
    } else if (const auto* e = std::get_if<EmbeddingMismatch>(&*blocker)) {
      return embedding_version_error(feature_spec(f).name, e->record);
    } else {
      blocked.push_back({f, *blocker});
    }
  }

  bool genre_blocked = false;
  if (config.genre_model) {
    const std::optional<AugmentBlocker> blocker = embedding_evidence_blocker(copy);
    if (!blocker) {
      KV_ASSIGN_OR_RETURN(auto prediction,
                          config.genre_model->try_predict(embed_record(copy)));
      copy.genre = std::move(prediction.first);
      copy.genre_confidence = prediction.second;
      copy.provenance.genre_model_id = config.genre_model->id;
    } else if (const auto* e = std::get_if<EmbeddingMismatch>(&*blocker)) {
      return embedding_version_error("genre model", e->record);
    } else {
      genre_blocked = true;
    }
  }

  // Everything that cannot be done decode-free shares one re-analysis.
  if (!blocked.empty() || genre_blocked) {
    if (!audio_path) {
      std::vector<std::string> items;
      for (const Blocked& b : blocked) {
        items.push_back(blocked_detail(b.feature, b.blocker));
      }
      if (genre_blocked) items.emplace_back("genre model: missing embedding evidence");
      return KivoltError::invalid_parameter(
          "audio", "cannot recompute decode-free (" + joined(items, "; ") +
                       "); pass the audio path to enable the re-analysis "
                       "fallback");
    }
    std::set<Feature> again;
    for (const Blocked& b : blocked) again.insert(b.feature);
    const bool vocal = again.count(F::kVocalness) || again.count(F::kInstrumentalness);
    // Both fields come from one computation, so requesting either re-analyses both.
    if (vocal) again.insert({F::kVocalness, F::kInstrumentalness});
    AnalysisConfig fresh_config;
    // Tempo bounds stored in the record take precedence over the caller's, so tempo-derived
    // features are recomputed under the bounds the record was made with.
    fresh_config.bpm_min = record.provenance.bpm_min ? record.provenance.bpm_min
                                                     : config.bpm_min;
    fresh_config.bpm_max = record.provenance.bpm_max ? record.provenance.bpm_max
                                                     : config.bpm_max;
    fresh_config.mode = config.mode;
    fresh_config.features.emplace();
    for (const Feature f : again) fresh_config.features->emplace(feature_spec(f).name);
    // Models are passed only when the re-analysis needs them.
    if (genre_blocked) fresh_config.genre_model = config.genre_model;
    if (vocal) fresh_config.vocalness_model = config.vocalness_model;
    // Re-analyses at the record's own sample rate, so copied fields match the rest of the record.
    KV_ASSIGN_OR_RETURN(const TrackAnalysis fresh,
                        reanalyse(*audio_path, record.provenance.sample_rate,
                                  fresh_config));
    // Only the blocked features' field groups are copied; decode-free results already in the copy
    // stay.
    for (const Feature f : again) copy_field_group(f, fresh, copy);
    if (genre_blocked) {
      copy.genre = fresh.genre;
      copy.genre_confidence = fresh.genre_confidence;
      copy.provenance.genre_model_id = fresh.provenance.genre_model_id;
    }
    if (vocal) copy.provenance.vocalness_model_id = fresh.provenance.vocalness_model_id;
  }

  // A genre-only augment leaves the requested-feature list unchanged.
  if (!canonical.empty()) {
    copy.provenance.requested_features = requested_with(copy, canonical);
  }
  return copy;
}

}  // namespace kivolt
