// Chords over the beats and the mean frame dissonance, both from the
// extended frame analysis.
#include "analyze/stage.h"
#include "tonal/chords.h"

namespace kivolt {

// Fills the chord fields only when Chords is wanted and the dissonance field only when Dissonance
// is wanted, though either request runs the stage.
Status chords_and_dissonance_stage(StageContext& c) {
  TrackAnalysis& r = c.record;
  // This normalises the shared curves in place, so any later stage reading pitch_class_profile
  // sees the normalised frames.
  normalise_pitch_class_frames(c.curves.pitch_class_profile);
  if (c.config.wants(Feature::kChords)) {
    Result<std::vector<std::string>> labels =
        chords_from_beats(c.curves.pitch_class_profile, r.beats);
    // A chord failure ends the stage before any record field is written.
    if (!labels.ok()) return std::move(labels).failure();
    const ChordDescriptors d = chord_descriptors(labels.value(), r.duration_sec);
    r.chord_change_rate = d.chord_change_rate;
    r.predominant_chord = d.predominant_chord;
    r.chord_events =
        chord_events_from_labels(labels.value(), r.beats, c.curves.frames,
                                 static_cast<float>(c.sr), r.duration_sec);
    // The labels are moved last because the descriptors and events above still read them.
    r.chord_sequence = std::move(labels).value();
  }
  if (c.config.wants(Feature::kDissonance)) {
    // The mean dissonance per analysed frame.
    r.dissonance =
        c.curves.dissonance_sum / static_cast<float>(c.curves.frames);
  }
  return ok_status();
}

}  // namespace kivolt
