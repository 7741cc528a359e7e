// How the record was made: rate, mode, requested features, tempo bounds and
// the ids of the models that contributed.
#include "analyze/stage.h"

namespace kivolt {

Status provenance_stage(StageContext& c) {
  const AnalysisConfig& config = c.config;
  AnalysisProvenance& p = c.record.provenance;
  p.sample_rate = c.sr;
  p.mode = config.mode;
  p.requested_features = config.requested_feature_names();
  p.bpm_min = config.bpm_min;
  p.bpm_max = config.bpm_max;
  if (config.genre_model) p.genre_model_id = config.genre_model->id;
  if (config.vocalness_model) p.vocalness_model_id = config.vocalness_model->network.id;
  if (config.needs_aggression()) p.aggression_model_id = kAggressionModelId;
  return ok_status();
}

}  // namespace kivolt
