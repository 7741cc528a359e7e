// Sections, intro and outro, the energy curve and the energy level.
#include "analyze/engine_constants.h"
#include "analyze/stage.h"
#include "structure/structure.h"

namespace kivolt {

Status structure_stage(StageContext& c) {
  TrackAnalysis& r = c.record;
  StructureInputs in;
  in.rms = c.curves.rms;
  in.centroid = c.curves.centroid;
  in.bandwidth = c.curves.bandwidth;
  in.mel_db = c.mel_db;
  in.dct = c.cache.dct;
  in.onset_frames = r.onset_frames;
  // Frames per second of the analysis curves: at 22050 Hz and hop 512 this is about 43.07.
  in.fps = static_cast<float>(c.sr) / kAnalysisHop;
  in.duration_sec = r.duration_sec;
  StructureResult s = analyze_structure(in);
  // The structure result's fields are moved into the record, so every field below is set on each
  // run of this stage.
  r.energy_curve = std::move(s.energy_curve);
  r.energy_curve_hop_sec = s.hop_sec;
  r.segments = std::move(s.segments);
  r.intro_end_sec = s.intro_end_sec;
  r.outro_start_sec = s.outro_start_sec;
  r.energy_level = s.energy_level;
  return ok_status();
}

}  // namespace kivolt
