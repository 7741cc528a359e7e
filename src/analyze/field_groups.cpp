/*
 * Maps each catalogue feature to the group of TrackAnalysis fields holding its result, so one
 * feature's values can be copied between records or reset. kGroups is indexed by Feature value;
 * most entries assign a fixed list of members, while the bpm and aggression entries also carry
 * their provenance fields. Clearing copies a group from a default-constructed record, so cleared
 * fields take their default member values.
 */
#include "analyze/field_groups.h"

#include <iterator>

namespace kivolt {
namespace {

using F = Feature;
using R = TrackAnalysis;
using Copy = void (*)(const R& from, R& to);

// The fold assigns each listed member from left to right; the member pointers are template
// arguments, so each instantiation is a plain function matching the Copy pointer type.
template <auto... Fields>
void copy_fields(const R& from, R& to) {
  ((to.*Fields = from.*Fields), ...);
}

// The tempo search range is part of bpm's provenance, so it travels with the bpm fields.
void copy_bpm(const R& from, R& to) {
  copy_fields<&R::bpm, &R::bpm_raw, &R::bpm_confidence, &R::bpm_candidates>(
      from, to);
  to.provenance.bpm_min = from.provenance.bpm_min;
  to.provenance.bpm_max = from.provenance.bpm_max;
}

void copy_aggression(const R& from, R& to) {
  copy_fields<&R::aggression_score, &R::aggression_confidence,
              &R::aggression_forcefulness, &R::aggression_harshness,
              &R::aggression_tension, &R::aggression_rhythm>(from, to);
  // The aggression model id in provenance travels with the aggression scores.
  to.provenance.aggression_model_id = from.provenance.aggression_model_id;
}

// Indexed by Feature, in catalogue order.
constexpr Copy kGroups[] = {
    copy_bpm,
    copy_fields<&R::beats>,
    copy_fields<&R::onset_frames>,
    copy_fields<&R::rms_mean, &R::rms_max>,
    copy_fields<&R::dynamic_range_db>,
    copy_fields<&R::spectral_centroid_mean>,
    copy_fields<&R::zero_crossing_rate>,
    copy_fields<&R::onset_density>,
    copy_fields<&R::spectral_bandwidth_mean>,
    copy_fields<&R::spectral_rolloff_mean>,
    copy_fields<&R::spectral_flatness_mean>,
    copy_fields<&R::spectral_contrast_mean>,
    copy_fields<&R::mfcc_mean>,
    copy_fields<&R::chroma_mean>,
    copy_fields<&R::chord_sequence, &R::chord_events, &R::chord_change_rate,
                &R::predominant_chord>,
    copy_fields<&R::dissonance>,
    copy_fields<&R::energy>,
    copy_fields<&R::danceability>,
    copy_fields<&R::key, &R::key_confidence, &R::key_camelot>,
    copy_fields<&R::valence>,
    copy_fields<&R::acousticness>,
    copy_fields<&R::tempo_curve, &R::tempo_variability>,
    copy_fields<&R::time_signature, &R::time_signature_confidence>,
    copy_fields<&R::grid_offset_sec, &R::downbeats, &R::grid_stability>,
    copy_fields<&R::energy_curve, &R::energy_curve_hop_sec, &R::segments,
                &R::intro_end_sec, &R::outro_start_sec, &R::energy_level>,
    copy_fields<&R::embedding, &R::embedding_version>,
    copy_aggression,
    copy_fields<&R::fingerprint>,
    copy_fields<&R::true_peak_db, &R::replaygain_db, &R::loudness_curve,
                &R::loudness_momentary_max_db, &R::loudness_range_lu>,
    copy_fields<&R::leading_silence_sec, &R::trailing_silence_sec>,
    copy_fields<&R::key_candidates>,
    copy_fields<&R::vocalness, &R::instrumentalness>,
    copy_fields<&R::mood_happy, &R::mood_aggressive, &R::mood_relaxed,
                &R::mood_sad>,
    copy_fields<&R::vocalness, &R::instrumentalness>,
    copy_fields<&R::tags>,
};
// Checks only the count, not the order: an entry out of place would copy another feature's fields.
// The kVocalness and kInstrumentalness entries copy the same field pair, so handling either one
// also handles the other.
static_assert(std::size(kGroups) == static_cast<size_t>(F::kTags) + 1,
              "one field group per catalogue feature");

}  // namespace

void copy_field_group(Feature feature, const TrackAnalysis& from,
                      TrackAnalysis& to) {
  kGroups[static_cast<size_t>(feature)](from, to);
}

void clear_field_group(Feature feature, TrackAnalysis& r) {
  // Built once, on the first call, and then shared by every later clear.
  static const TrackAnalysis kEmpty;
  copy_field_group(feature, kEmpty, r);
}

}  // namespace kivolt
