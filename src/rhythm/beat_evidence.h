// What marks the bars of a piece, measured once per beat from the mel
// spectrogram in dB: where the low, middle and high registers start notes
// (at the beat and half a beat later), how low in pitch the beat's onset
// sits, and the beat's average spectrum, whose change from one bar to the
// next shows where harmonies change.
//
// Bar starts are heard where the bass and the kick enter and where the
// harmony changes, not where the onset is loudest: in drum music the
// loudest onsets are the snare's on the off-beats.
//
// Thread safety: pure functions.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "util/matrix.h"

namespace kivolt {

// Columns of BeatEvidence::onsets: a register at the beat, then at the half
// beat, for the low, middle and high registers in that order.
inline constexpr size_t kEvidenceRegisters = 3;
inline constexpr size_t kEvidenceOnsetColumns = 2 * kEvidenceRegisters;

struct BeatEvidence {
  // beats x kEvidenceOnsetColumns: log(1 + the register's largest onset
  // strength within two frames of the position).
  Matrix<float> onsets;
  // Per beat: minus the onset-weighted mean log2 frequency of the beat's
  // strongest onset frame (higher = lower in pitch); 0 without an onset.
  std::vector<float> lowness;
  // beats x bands: the mean dB of the beat's frames over the bands of the
  // harmony's range.
  Matrix<float> spectra;

  size_t beats() const { return lowness.size(); }
};

// The evidence of `beats` (frame indices of the onset envelope, which leads
// the mel frames by `envelope_lead` frames) in `mel_db` (bands x frames)
// whose band centres are `band_hz`.
BeatEvidence beat_evidence(MatrixView<float> mel_db,
                           std::span<const float> band_hz,
                           std::span<const size_t> beats, size_t envelope_lead);

// Per beat i, how much the mean spectrum of the `bar_beats` beats from i on
// differs from that of the `bar_beats` beats before i (root-mean-square dB
// difference); NaN where either bar is incomplete. Comparing whole bars
// cancels what repeats inside every bar, such as a drum pattern.
std::vector<float> bar_novelty(const BeatEvidence& evidence, size_t bar_beats);

}  // namespace kivolt
