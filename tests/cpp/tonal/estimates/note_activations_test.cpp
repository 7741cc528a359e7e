#include "tonal/estimates/note_activations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "tonal/estimates/semitone_spectrum.h"

namespace kivolt {
namespace {

// Semitone magnitudes of one column holding harmonic tones on `notes`
// (semitones above C1), partial h at 1/h, each on its nearest semitone.
Matrix<float> harmonic_tones(std::initializer_list<size_t> notes) {
  auto m = Matrix<float>::zeros(kSemitones, 1);
  for (size_t note : notes) {
    for (int h = 1; h <= 8; ++h) {
      const size_t s =
          note + static_cast<size_t>(std::lround(12.0 * std::log2(h)));
      if (s < kSemitones) m.at(s, 0) += 1.0f / static_cast<float>(h);
    }
  }
  return m;
}

TEST(NoteActivations, PartialsOfABassNoteAreNotNotesOfTheirOwn) {
  // C2: its third partial lies on G3, which spectral peaks alone would
  // count as a fifth of the chord.
  const size_t c2 = 12;
  auto notes = note_activations(harmonic_tones({c2}));
  ASSERT_TRUE(notes.ok());
  const Matrix<float>& x = notes.value();
  EXPECT_GT(x.at(c2, 0), 0.5f);
  EXPECT_LT(x.at(c2 + 19, 0), 0.05f * x.at(c2, 0));  // G3
  EXPECT_LT(x.at(c2 + 12, 0), 0.05f * x.at(c2, 0));  // C3
}

TEST(NoteActivations, AChordOverItsBassKeepsEveryNote) {
  // C2 in the bass under E4, G4 and C5.
  const size_t c2 = 12, e4 = 40, g4 = 43, c5 = 48;
  auto notes = note_activations(harmonic_tones({c2, e4, g4, c5}));
  ASSERT_TRUE(notes.ok());
  const Matrix<float>& x = notes.value();
  const float weakest =
      std::min({x.at(c2, 0), x.at(e4, 0), x.at(g4, 0), x.at(c5, 0)});
  for (size_t s = 0; s < kSemitones; ++s) {
    if (s == c2 || s == e4 || s == g4 || s == c5) continue;
    EXPECT_LT(x.at(s, 0), 0.2f * weakest) << "semitone " << s;
  }
}

}  // namespace
}  // namespace kivolt
