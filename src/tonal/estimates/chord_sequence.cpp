#include "tonal/estimates/chord_sequence.h"

#include "core/pitch/viterbi.h"
#include "tonal/estimates/beat_segments.h"
#include "tonal/estimates/chord_model.h"
#include "tonal/estimates/log_spectrum.h"
#include "tonal/estimates/note_activations.h"
#include "tonal/estimates/semitone_spectrum.h"

namespace kivolt {
namespace {

// Merges runs of equal states into timed chords over [0, duration).
std::vector<TimedChord> timed_chords(std::span<const size_t> states,
                                     std::span<const size_t> boundaries,
                                     double frame_seconds, double duration) {
  std::vector<TimedChord> out;
  for (size_t s = 0; s < states.size(); ++s) {
    const std::string label = chord_state_label(states[s]);
    const double start = s == 0 ? 0.0 : boundaries[s] * frame_seconds;
    if (!out.empty() && out.back().label == label) continue;
    if (!out.empty()) out.back().end_sec = start;
    out.push_back({start, duration, label});
  }
  return out;
}

}  // namespace

Result<ChordSequence> chord_sequence(std::span<const float> y, uint32_t sr,
                                     std::span<const double> beat_seconds) {
  KV_ASSIGN_OR_RETURN(const LogSpectrum spectrum, log_spectrum(y, sr));
  KV_ASSIGN_OR_RETURN(const float tuning, log_spectrum_tuning(spectrum));
  const Matrix<float> semitones = tuned_semitones(spectrum, tuning);
  const std::vector<size_t> boundaries = segment_boundaries(
      beat_seconds, spectrum.frame_seconds, semitones.cols);
  const Matrix<float> per_segment = segment_means(semitones, boundaries);
  KV_ASSIGN_OR_RETURN(const Matrix<float> notes, note_activations(per_segment));
  const BassTrebleChroma chroma = bass_treble_chroma(notes);

  ChordSequence out;
  const double duration = static_cast<double>(y.size()) / sr;
  if (per_segment.cols == 0) return out;
  std::vector<double> seconds(per_segment.cols);
  for (size_t s = 0; s < seconds.size(); ++s) {
    seconds[s] = (boundaries[s + 1] - boundaries[s]) * spectrum.frame_seconds;
  }
  const Matrix<float> likelihoods = chord_log_likelihoods(chroma);
  // The first pass, free of any key, implies one; the second prefers that
  // key's triads, and its chords settle the key.
  KV_ASSIGN_OR_RETURN(
      const std::vector<size_t> free_states,
      viterbi(likelihoods, chord_log_transitions(std::nullopt), std::nullopt));
  const MusicalKey implied = key_from_chords(free_states, seconds, chroma).key;
  KV_ASSIGN_OR_RETURN(
      const std::vector<size_t> states,
      viterbi(likelihoods, chord_log_transitions(implied), std::nullopt));
  out.key = key_from_chords(states, seconds, chroma);
  out.chords =
      timed_chords(states, boundaries, spectrum.frame_seconds, duration);
  return out;
}

}  // namespace kivolt
