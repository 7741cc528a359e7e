// The embedding of the finished record, and the learned models that read it:
// the genre model names a genre, the vocalness model replaces the vocalness
// heuristic. The embedding itself is stored only when wanted.
#include "analyze/record_embedding.h"
#include "analyze/stage.h"
#include "util/clamp.h"

namespace kivolt {

Status embedding_and_models_stage(StageContext& c) {
  const AnalysisConfig& config = c.config;
  const bool wanted = config.wants(Feature::kEmbedding);
  if (!config.genre_model && !config.vocalness_model && !wanted) {
    return ok_status();
  }
  TrackAnalysis& r = c.record;
  const Embedding v = embed_record(r);
  if (config.genre_model) {
    KV_ASSIGN_OR_RETURN(auto prediction, config.genre_model->try_predict(v));
    r.genre = std::move(prediction.first);
    r.genre_confidence = prediction.second;
  }
  if (config.vocalness_model) {
    KV_ASSIGN_OR_RETURN(const float p,
                        config.vocalness_model->try_predict_vocalness(v));
    r.vocalness = p;
    r.instrumentalness = clamp01(1.0f - p);
  }
  if (wanted) {
    r.embedding = std::vector<float>(v.begin(), v.end());
    r.embedding_version = kEmbeddingVersion;
  }
  return ok_status();
}

}  // namespace kivolt
