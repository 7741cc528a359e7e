/*
 * Estimates the key and chords of a signal through one shared path. analyse checks the signal,
 * gets tonal frames from recent_tonal_frames and builds a chord sequence between beats. The beats
 * are either the caller's frame indices at the analysis hop or the beats tracked on the tonal
 * frames' own onset envelope. estimate_key reports the sequence's key label and confidence, and
 * estimate_chords hands back its chords.
 */
#include "analyze/tonal_estimates.h"

#include "analyze/engine_constants.h"
#include "analyze/recent_tonal_frames.h"
#include "beat/beat_track.h"
#include "util/finite.h"

namespace kivolt {
namespace {

// The checks run in order: zero rate, then empty signal, then non-finite samples.
Status check_signal(std::span<const float> y, uint32_t sr) {
  if (sr == 0) {
    return KivoltError::invalid_parameter(
        "sr", "sample rate must be greater than zero");
  }
  if (y.empty()) {
    return KivoltError::invalid_audio(
        "signal must contain at least one sample");
  }
  return check_finite_samples(y);
}

std::vector<double> beat_seconds(std::span<const uint64_t> frames,
                                 size_t hop, uint32_t sr) {
  std::vector<double> out;
  out.reserve(frames.size());
  for (uint64_t f : frames) {
    // Converts a frame to seconds: frame 43 at hop 512 and 22050 Hz is about 0.998 s.
    out.push_back(static_cast<double>(f) * static_cast<double>(hop) / sr);
  }
  return out;
}

Result<ChordSequence> analyse(std::span<const float> y, uint32_t sr,
                              std::optional<std::span<const uint64_t>> beats) {
  KV_TRY(check_signal(y, sr));
  KV_ASSIGN_OR_RETURN(const std::shared_ptr<const TonalFrames> shared,
                      recent_tonal_frames(y, sr));
  const TonalFrames& frames = *shared;
  if (beats) {
    // Caller beats are at kAnalysisHop and tracked ones at frames.hop, so each is converted with
    // its own hop.
    return chord_sequence(frames, beat_seconds(*beats, kAnalysisHop, sr));
  }
  // The tonal frames' own onsets serve the beat tracker: chords change
  // where notes start, and the frames are already computed.
  KV_ASSIGN_OR_RETURN(
      const BeatTrackResult tracked,
      beat_track_detailed(std::nullopt, frames.onset_envelope, sr, frames.hop,
                          true, kStartBpm, kBeatTightness, std::nullopt,
                          std::nullopt));
  return chord_sequence(frames,
                        beat_seconds(tracked.beats, frames.hop, sr));
}

}  // namespace

Result<KeyLabel> estimate_key(std::span<const float> y, uint32_t sr) {
  KV_ASSIGN_OR_RETURN(const ChordSequence sequence,
                      analyse(y, sr, std::nullopt));
  return KeyLabel{key_label(sequence.key.key), sequence.key.confidence};
}

Result<std::vector<TimedChord>> estimate_chords(
    std::span<const float> y, uint32_t sr,
    std::optional<std::span<const uint64_t>> beats) {
  KV_ASSIGN_OR_RETURN(ChordSequence sequence, analyse(y, sr, beats));
  return std::move(sequence.chords);
}

}  // namespace kivolt
