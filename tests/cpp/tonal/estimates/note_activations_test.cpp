#include "tonal/estimates/note_activations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "tonal/estimates/semitone_grid.h"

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
  // C2 in the bass under E4, G4 and C5, whose fundamentals coincide with
  // the bass's fifth, sixth and eighth partials: the four played notes are
  // still the four strongest.
  const std::vector<size_t> played = {12, 40, 43, 48};
  auto notes = note_activations(harmonic_tones({12, 40, 43, 48}));
  ASSERT_TRUE(notes.ok());
  const Matrix<float>& x = notes.value();
  std::vector<size_t> order(kSemitones);
  for (size_t s = 0; s < kSemitones; ++s) order[s] = s;
  std::partial_sort(order.begin(), order.begin() + 4, order.end(),
                    [&](size_t a, size_t b) {
                      return x.at(a, 0) > x.at(b, 0);
                    });
  std::vector<size_t> strongest(order.begin(), order.begin() + 4);
  std::sort(strongest.begin(), strongest.end());
  EXPECT_EQ(strongest, played);
}

}  // namespace
}  // namespace kivolt
