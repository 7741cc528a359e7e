/*
 * Tests chord matching against major and minor triad templates, label formatting, and labelling of
 * 12-row chroma matrices by beat segments or fixed frame blocks, as well as chord descriptors and
 * timed events. The helpers tones and Sections build chroma frames with a weight of 1 on chosen
 * pitch classes, so the expected labels follow directly from which triad was sounded.
 */
#include "tonal/chords.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace kivolt {
namespace {

using Labels = std::vector<std::string>;

// Builds a single chroma frame; each pitch class must be below 12, and a repeated one is simply
// set to 1 again.
std::array<float, 12> tones(std::initializer_list<size_t> pitch_classes) {
  std::array<float, 12> v{};
  for (const size_t pc : pitch_classes) v[pc] = 1.0f;
  return v;
}

// A 12 x frames matrix whose frames [begin, end) sound `pitch_classes`.
struct Sections {
  Matrix<float> m;
  Sections(size_t frames) : m(Matrix<float>::zeros(12, frames)) {}
  // Returns *this so that calls can be chained; it only sets values to 1, so overlapping calls add
  // pitch classes and never clear earlier ones.
  Sections& sound(size_t begin, size_t end,
                  std::initializer_list<size_t> pitch_classes) {
    for (size_t t = begin; t < end; ++t) {
      for (const size_t pc : pitch_classes) m.at(pc, t) = 1.0f;
    }
    return *this;
  }
};

TEST(Chords, TriadsMatchTheirTemplateExactly) {
  const ChordMatch c_major = match_chord(tones({0, 4, 7}));
  EXPECT_EQ(c_major.quality, "maj");
  EXPECT_EQ(c_major.root, 0u);
  // A frame holding exactly a template's tones reaches the top score of 1.
  EXPECT_FLOAT_EQ(c_major.score, 1.0f);
  const ChordMatch a_minor = match_chord(tones({9, 0, 4}));
  EXPECT_EQ(format_chord(a_minor.root, a_minor.quality), "Am");
  // Root 13 is printed as C#, so roots wrap modulo 12.
  EXPECT_EQ(format_chord(13, "maj"), "C#");
}

TEST(Chords, SilenceIsCMajorWithoutScoreAndTiesGoToTheFirstTemplate) {
  // An all-zero frame gives root 0, quality "maj" and a score of 0 rather than an error.
  const ChordMatch silent = match_chord(std::array<float, 12>{});
  EXPECT_EQ(format_chord(silent.root, silent.quality), "C");
  EXPECT_EQ(silent.score, 0.0f);
  // C and G alone fit C major and C minor equally well.
  const ChordMatch fifth = match_chord(tones({0, 7}));
  EXPECT_EQ(format_chord(fifth.root, fifth.quality), "C");
}

TEST(Chords, BoundariesAddTheEndsTheBeatsLack) {
  const std::vector<uint64_t> from_zero = {0, 10, 20};
  EXPECT_EQ(chord_boundaries(from_zero, 30),
            (std::vector<uint64_t>{0, 10, 20, 30}));
  const std::vector<uint64_t> late = {5, 10};
  // A first beat above 0 gets 0 put before it, and the frame count 30 closes the last segment.
  EXPECT_EQ(chord_boundaries(late, 30), (std::vector<uint64_t>{0, 5, 10, 30}));
}

TEST(Chords, BeatSegmentsAreLabelledAndEmptyOnesAreN) {
  Sections s(30);
  // Beats 5 and 10 give the segments [0,5), [5,10) and [10,30), one for each chord sounded.
  s.sound(0, 5, {0, 4, 7}).sound(5, 10, {9, 0, 4}).sound(10, 30, {7, 11, 2});
  const std::vector<uint64_t> beats = {5, 10};
  EXPECT_EQ(chords_from_beats(s.m, beats).value(), (Labels{"C", "Am", "G"}));
  // Beats past the last frame leave segments without frames.
  const std::vector<uint64_t> beyond = {10, 40, 50};
  EXPECT_EQ(chords_from_beats(s.m, beyond).value(),
            (Labels{"C", "G", "N"}));
  // Having no beats yields no labels at all, not one label for the whole track.
  EXPECT_TRUE(chords_from_beats(s.m, {}).value().empty());
}

TEST(Chords, FrameBlocksAreCutEvenlyWithAShorterLastOne) {
  Sections s(5);
  s.sound(0, 2, {2, 6, 9}).sound(2, 4, {4, 7, 11}).sound(4, 5, {5, 9, 0});
  // Blocks of 2 over 5 frames are [0,2), [2,4) and [4,5).
  EXPECT_EQ(chords_from_frames(s.m, 2).value(), (Labels{"D", "Em", "F"}));
  // A block size of 0 is treated as 1, so every frame gets its own label.
  EXPECT_EQ(chords_from_frames(s.m, 0).value(), chords_from_frames(s.m, 1).value());
  EXPECT_EQ(chords_from_frames(s.m, 1).value().size(), 5u);
}

TEST(Chords, FewerThanTwelveRowsAreAShapeMismatch) {
  const Matrix<float> short_matrix = Matrix<float>::zeros(11, 4);
  const auto labels = chords_from_frames(short_matrix, 2);
  ASSERT_TRUE(labels.is_error());
  EXPECT_EQ(labels.error().message(),
            "Shape mismatch: expected 12 rows, got 11 rows");
  EXPECT_TRUE(chords_from_beats(short_matrix, std::vector<uint64_t>{1})
                  .is_error());
}

TEST(Chords, DescriptorsCountChangesAndBreakTiesByteWise) {
  const Labels labels = {"G", "C", "C", "G"};
  // G and C both occur twice; C wins because it sorts first byte-wise, and the two changes over 2
  // seconds give a rate of 1.
  const ChordDescriptors d = chord_descriptors(labels, 2.0f);
  EXPECT_EQ(d.predominant_chord, "C");
  EXPECT_EQ(d.n_unique, 2u);
  EXPECT_FLOAT_EQ(d.chord_change_rate, 1.0f);
  // A zero duration gives a rate of 0 instead of a division by zero.
  EXPECT_EQ(chord_descriptors(labels, 0.0f).chord_change_rate, 0.0f);
  const ChordDescriptors none = chord_descriptors({}, 2.0f);
  EXPECT_EQ(none.predominant_chord, "N");
  EXPECT_EQ(none.n_unique, 0u);
}

TEST(Chords, EventsMergeRunsAndEndAtTheDuration) {
  const Labels labels = {"C", "C", "G"};
  const std::vector<uint64_t> beats = {43, 86};
  const std::vector<ChordEvent> events =
      chord_events_from_labels(labels, beats, 129, 22050.0f, 3.5f);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].label, "C");
  EXPECT_EQ(events[0].start_sec, 0.0f);
  // The two C segments merge; frame 86 becomes seconds using a hop of 512 at 22050 Hz.
  EXPECT_FLOAT_EQ(events[0].end_sec, 86.0f * 512.0f / 22050.0f);
  EXPECT_EQ(events[1].label, "G");
  EXPECT_FLOAT_EQ(events[1].start_sec, 86.0f * 512.0f / 22050.0f);
  // The last event ends at the given duration, 3.5 s, not at frame 129 (about 2.99 s).
  EXPECT_EQ(events[1].end_sec, 3.5f);
  // More labels than segments: the segments bound the events.
  const Labels many = {"C", "G", "D", "A", "E"};
  EXPECT_EQ(chord_events_from_labels(many, beats, 129, 22050.0f, 3.5f).size(),
            3u);
  // Without beats, no events are produced, even though labels are present.
  EXPECT_TRUE(chord_events_from_labels(labels, {}, 129, 22050.0f, 3.5f).empty());
}

}  // namespace
}  // namespace kivolt
