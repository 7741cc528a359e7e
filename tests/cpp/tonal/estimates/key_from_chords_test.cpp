#include "tonal/estimates/key_from_chords.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tonal/estimates/chord_model.h"

namespace kivolt {
namespace {

constexpr size_t kC = 0, kD = 2, kE = 4, kF = 5, kG = 7, kA = 9;

// One segment per state, each a second long, whose bass plays the root and
// whose treble holds the triad.
BassTrebleChroma sounding(const std::vector<size_t>& states) {
  BassTrebleChroma c{Matrix<float>::zeros(12, states.size()),
                     Matrix<float>::zeros(12, states.size())};
  for (size_t t = 0; t < states.size(); ++t) {
    const size_t root = chord_root(states[t]);
    c.bass.at(root, t) = 1.0f;
    const size_t third = chord_is_minor(states[t]) ? 3 : 4;
    for (size_t i : {size_t{0}, third, size_t{7}}) {
      c.treble.at((root + i) % 12, t) = 1.0f;
    }
  }
  return c;
}

struct KeyCase {
  std::vector<size_t> states;
  MusicalKey key;
};

TEST(KeyFromChords, TellsMinorKeysFromTheirRelativeMajor) {
  const KeyCase cases[] = {
      // i-iv-bVII-bIII: the notes of C major, opened by A minor.
      {{triad_state(kA, true), triad_state(kD, true), triad_state(kG, false),
        triad_state(kC, false)},
       {kA, true}},
      // I-vi-IV-V: the notes of A minor's relative major, opened by C.
      {{triad_state(kC, false), triad_state(kA, true), triad_state(kF, false),
        triad_state(kG, false)},
       {kC, false}},
      // i-iv-V-i in A minor.
      {{triad_state(kA, true), triad_state(kD, true), triad_state(kE, false),
        triad_state(kA, true)},
       {kA, true}},
  };
  for (const KeyCase& c : cases) {
    const std::vector<double> seconds(c.states.size(), 1.0);
    const KeyEstimateWithConfidence k =
        key_from_chords(c.states, seconds, sounding(c.states));
    EXPECT_EQ(key_label(k.key), key_label(c.key));
    EXPECT_GT(k.confidence, 1.0f / 24.0f);
    // Four seconds of the ten that establish a key.
    EXPECT_LE(k.confidence, 0.4f);
  }
}

TEST(ChordModel, BassOnTheFifthKeepsTheChord) {
  // C-E-G over a G bass is C major, not G major or E minor.
  BassTrebleChroma c = sounding({triad_state(kC, false)});
  c.bass.at(kC, 0) = 0.0f;
  c.bass.at(kG, 0) = 1.0f;
  const Matrix<float> l = chord_log_likelihoods(c);
  const size_t best = static_cast<size_t>(
      std::max_element(l.data.begin(), l.data.end()) - l.data.begin());
  EXPECT_EQ(chord_state_label(best), "C");
}

TEST(ChordModel, SilenceIsNoChord) {
  BassTrebleChroma c = sounding({triad_state(kC, false), 0});
  for (size_t pc = 0; pc < 12; ++pc) {
    c.bass.at(pc, 1) = c.treble.at(pc, 1) = 0.0f;
  }
  const Matrix<float> l = chord_log_likelihoods(c);
  for (size_t s = 0; s < kTriadStates; ++s) {
    EXPECT_GT(l.at(kNoChordState, 1), l.at(s, 1));
  }
}

}  // namespace
}  // namespace kivolt
