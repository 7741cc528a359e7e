#include "tonal/estimates/chord_model.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "tonal/hpcp.h"

namespace kivolt {
namespace {

// Weight of the treble's fit against the bass's: a fit better by 0.1 in
// cosine is worth about as much as the bass on the root rather than on the
// fifth.
constexpr float kTrebleWeight = 10.0f;
// The bass note joins the treble's tones at this share of the treble's
// energy: a chord tone the bass doubles an octave or two higher is often
// heard only through the bass's own partials, which the note activations
// credit to the bass.
constexpr float kBassInHarmony = 0.5f;
// Likelihood of the bass pitch class for a triad.
constexpr float kBassOnRoot = 1.0f;
constexpr float kBassOnFifth = 0.5f;
constexpr float kBassOnThird = 0.35f;
constexpr float kBassElsewhere = 0.05f;
// "No chord" fits like a triad that matches this well, with a bass this
// likely.
constexpr float kNoChordCosine = 0.6f;
constexpr float kNoChordBass = 0.3f;
// Segments whose treble holds less than this share of a typical segment's
// (the kTypicalPercentile of all) are taken as silent.
constexpr float kSilentShare = 0.02f;
constexpr float kTypicalPercentile = 0.8f;
constexpr float kSilentBonus = 50.0f;
// Transition costs (natural log).
constexpr float kChangeCost = 3.0f;
constexpr float kOutsideKeyCost = 1.5f;

float bass_weight(size_t state, size_t pitch_class) {
  const size_t interval = (pitch_class + 12 - chord_root(state)) % 12;
  if (interval == 0) return kBassOnRoot;
  if (interval == 7) return kBassOnFifth;
  if (interval == (chord_is_minor(state) ? 3u : 4u)) return kBassOnThird;
  return kBassElsewhere;
}

float percentile(std::vector<float> values, float share) {
  if (values.empty()) return 0.0f;
  const size_t k = static_cast<size_t>(share * (values.size() - 1));
  std::nth_element(values.begin(), values.begin() + k, values.end());
  return values[k];
}

}  // namespace

Matrix<float> chord_log_likelihoods(const BassTrebleChroma& chroma) {
  const size_t columns = chroma.treble.cols;
  auto out = Matrix<float>::zeros(kChordStates, columns);
  std::vector<float> energy(columns, 0.0f);
  for (size_t t = 0; t < columns; ++t) {
    for (size_t pc = 0; pc < kPitchClasses; ++pc) {
      energy[t] += chroma.treble.at(pc, t);
    }
  }
  const float typical = percentile(energy, kTypicalPercentile);
  const float no_chord =
      kTrebleWeight * kNoChordCosine + std::log(kNoChordBass);
  std::array<float, kPitchClasses> harmony{};
  for (size_t t = 0; t < columns; ++t) {
    float bass_total = 0.0f;
    for (size_t pc = 0; pc < kPitchClasses; ++pc) {
      bass_total += chroma.bass.at(pc, t);
    }
    const float bass_scale =
        bass_total > 0.0f ? kBassInHarmony * energy[t] / bass_total : 0.0f;
    float norm = 0.0f;
    for (size_t pc = 0; pc < kPitchClasses; ++pc) {
      harmony[pc] =
          chroma.treble.at(pc, t) + bass_scale * chroma.bass.at(pc, t);
      norm += harmony[pc] * harmony[pc];
    }
    norm = std::sqrt(norm);
    for (size_t state = 0; state < kTriadStates; ++state) {
      const size_t root = chord_root(state);
      const size_t third = root + (chord_is_minor(state) ? 3 : 4);
      float cosine = 0.0f;
      if (norm > 0.0f) {
        cosine = (harmony[root % 12] + harmony[third % 12] +
                  harmony[(root + 7) % 12]) /
                 (norm * std::sqrt(3.0f));
      }
      // Without a bass every triad is equally likely from below.
      float bass = 0.0f;
      for (size_t pc = 0; pc < kPitchClasses; ++pc) {
        const float share = bass_total > 0.0f
                                ? chroma.bass.at(pc, t) / bass_total
                                : 1.0f / kPitchClasses;
        bass += share * bass_weight(state, pc);
      }
      out.at(state, t) = kTrebleWeight * cosine + std::log(bass);
    }
    const bool silent = !(energy[t] > kSilentShare * typical);
    out.at(kNoChordState, t) = no_chord + (silent ? kSilentBonus : 0.0f);
  }
  return out;
}

Matrix<float> chord_log_transitions(std::optional<MusicalKey> key) {
  auto out = Matrix<float>::zeros(kChordStates, kChordStates);
  for (size_t from = 0; from < kChordStates; ++from) {
    for (size_t to = 0; to < kChordStates; ++to) {
      if (from == to) continue;
      const bool outside =
          key && to != kNoChordState && !is_diatonic(*key, to);
      out.at(from, to) = -kChangeCost - (outside ? kOutsideKeyCost : 0.0f);
    }
  }
  return out;
}

}  // namespace kivolt
