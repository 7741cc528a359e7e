// The four mood scores from the key estimate, the beats, the dissonance this
// run stored and the whole-track summaries.
#include "analyze/stage.h"
#include "mood/mood.h"

namespace kivolt {

Status mood_stage(StageContext& c) {
  TrackAnalysis& r = c.record;
  MoodInputs in;
  in.key = c.key_estimate ? &*c.key_estimate : nullptr;
  in.beats = r.beats;
  in.dissonance = r.dissonance;
  in.bpm = r.bpm;
  in.rms_mean = r.rms_mean;
  in.spectral_centroid_mean = r.spectral_centroid_mean;
  in.onset_density = r.onset_density;
  in.spectral_bandwidth_mean = r.spectral_bandwidth_mean.value_or(0.0f);
  in.dynamic_range_db = r.dynamic_range_db;
  const auto [happy, aggressive, relaxed, sad] = mood_scores(in);
  r.mood_happy = happy;
  r.mood_aggressive = aggressive;
  r.mood_relaxed = relaxed;
  r.mood_sad = sad;
  return ok_status();
}

}  // namespace kivolt
