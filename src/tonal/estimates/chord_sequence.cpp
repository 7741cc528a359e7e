#include "tonal/estimates/chord_sequence.h"

#include <algorithm>
#include <cmath>

#include "core/pitch/viterbi.h"
#include "tonal/estimates/beat_segments.h"
#include "tonal/estimates/chord_model.h"
#include "tonal/estimates/log_spectrum.h"
#include "tonal/estimates/note_activations.h"
#include "tonal/estimates/semitone_grid.h"

namespace kivolt {
namespace {

// About 46 ms between frames: finer than any beat, coarse enough that the
// transforms stay cheap.
constexpr double kFrameSeconds = 0.046;
// The tuning is read at a third of a semitone from C4 to B5, where the
// chords and melodies lie, on frames this many times further apart and on
// at most this much of the signal around its middle: a long average of
// stable peaks is all it needs.
constexpr LogSpectrumLayout kTuningLayout{60, 2, 3, 0.0f, 1.0f};
constexpr size_t kTuningHopFactor = 4;
constexpr double kTuningSeconds = 60.0;
// One band per semitone with kernels twice as long as that spacing asks
// for: a note's band holds little of its neighbours.
constexpr float kNoteFilterScale = 2.0f;
// Magnitudes are compressed as log(1 + kOnsetCompression * m) before their
// rises are summed into the onset envelope.
constexpr float kOnsetCompression = 100.0f;

std::vector<float> onset_envelope(MatrixView<float> semitones) {
  std::vector<float> out(semitones.cols, 0.0f);
  for (size_t s = 0; s < semitones.rows; ++s) {
    const auto row = semitones.row(s);
    for (size_t t = 1; t < row.size(); ++t) {
      const float rise = std::log1p(kOnsetCompression * row[t]) -
                         std::log1p(kOnsetCompression * row[t - 1]);
      if (rise > 0.0f) out[t] += rise;
    }
  }
  return out;
}

// Merges runs of equal states into timed chords over [0, duration).
std::vector<TimedChord> timed_chords(std::span<const size_t> states,
                                     std::span<const size_t> boundaries,
                                     double frame_seconds, double duration) {
  std::vector<TimedChord> out;
  for (size_t s = 0; s < states.size(); ++s) {
    const std::string label = chord_state_label(states[s]);
    const double start =
        s == 0 ? 0.0 : std::min(duration, boundaries[s] * frame_seconds);
    if (!out.empty() && out.back().label == label) continue;
    if (!out.empty()) out.back().end_sec = start;
    out.push_back({start, duration, label});
  }
  return out;
}

}  // namespace

Result<TonalFrames> tonal_frames(std::span<const float> y, uint32_t sr) {
  TonalFrames out;
  out.duration = static_cast<double>(y.size()) / sr;
  out.hop = size_t{1} << static_cast<int>(std::max(
      0.0, std::round(std::log2(kFrameSeconds * static_cast<double>(sr)))));
  SignalHalvings signal(y, sr);
  const double tuning_seconds = std::min(kTuningSeconds, out.duration);
  KV_ASSIGN_OR_RETURN(
      const LogSpectrum fine,
      log_spectrum(signal, kTuningLayout, out.hop * kTuningHopFactor,
                   (out.duration - tuning_seconds) / 2.0, tuning_seconds));
  KV_ASSIGN_OR_RETURN(const float tuning,
                      log_spectrum_tuning(fine, kTuningLayout));
  const LogSpectrumLayout notes{kLowestNote, kNoteOctaves, 1, tuning,
                                kNoteFilterScale};
  KV_ASSIGN_OR_RETURN(LogSpectrum spectrum,
                      log_spectrum(signal, notes, out.hop, 0.0, out.duration));
  out.semitones = std::move(spectrum.magnitude);
  out.frame_seconds = spectrum.frame_seconds;
  out.onset_envelope = onset_envelope(out.semitones);
  return out;
}

Result<ChordSequence> chord_sequence(const TonalFrames& frames,
                                     std::span<const double> beat_seconds) {
  const std::vector<size_t> boundaries = segment_boundaries(
      beat_seconds, frames.frame_seconds, frames.semitones.cols);
  const Matrix<float> per_segment =
      segment_means(frames.semitones, boundaries);
  ChordSequence out;
  if (per_segment.cols == 0) {
    out.chords.push_back(
        {0.0, frames.duration, chord_state_label(kNoChordState)});
    return out;
  }
  KV_ASSIGN_OR_RETURN(const Matrix<float> notes, note_activations(per_segment));
  const BassTrebleChroma chroma = bass_treble_chroma(notes);
  std::vector<double> seconds(per_segment.cols);
  for (size_t s = 0; s < seconds.size(); ++s) {
    seconds[s] = (boundaries[s + 1] - boundaries[s]) * frames.frame_seconds;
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
  out.chords = timed_chords(states, boundaries, frames.frame_seconds,
                            frames.duration);
  return out;
}

}  // namespace kivolt
