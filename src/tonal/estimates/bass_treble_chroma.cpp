/*
 * Folds semitone activations onto 12 pitch classes twice, once weighted toward the bass and once
 * toward the treble. All octaves of a pitch class add into the same row of each output, and row s
 * is MIDI note kLowestNote + s. Notes 49 to 54 count partly in both registers.
 */
#include "tonal/estimates/bass_treble_chroma.h"

#include <algorithm>

#include "tonal/estimates/semitone_grid.h"
#include "tonal/hpcp.h"

namespace kivolt {
namespace {

// MIDI notes where the registers' weights change.
constexpr float kBassFullUntil = 52.0f;   // E3
constexpr float kBassGoneAt = 55.0f;      // G3
constexpr float kTrebleFromNote = 48.0f;  // C3
constexpr float kTrebleFullAt = 55.0f;    // G3

float ramp(float x, float zero_at, float one_at) {
  // For example, note 53 gets a bass weight of 1 - (53 - 52) / 3 ≈ 0.667 and a treble weight of
  // (53 - 48) / 7 ≈ 0.714.
  return std::clamp((x - zero_at) / (one_at - zero_at), 0.0f, 1.0f);
}

}  // namespace

BassTrebleChroma bass_treble_chroma(MatrixView<float> notes) {
  BassTrebleChroma out{Matrix<float>::zeros(kPitchClasses, notes.cols),
                       Matrix<float>::zeros(kPitchClasses, notes.cols)};
  for (size_t s = 0; s < notes.rows; ++s) {
    const float midi = static_cast<float>(kLowestNote + s);
    const float bass = 1.0f - ramp(midi, kBassFullUntil, kBassGoneAt);
    const float treble = ramp(midi, kTrebleFromNote, kTrebleFullAt);
    // MIDI note numbers modulo 12 put C at 0.
    const size_t pc = (kLowestNote + s) % kPitchClasses;
    const auto row = notes.row(s);
    for (size_t t = 0; t < notes.cols; ++t) {
      out.bass.at(pc, t) += bass * row[t];
      out.treble.at(pc, t) += treble * row[t];
    }
  }
  return out;
}

}  // namespace kivolt
