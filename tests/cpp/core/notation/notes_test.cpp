/*
 * Tests note_to_midi's errors and accidental counting, pitch_class wrapping of negatives,
 * midi_to_note's refusal past 64-bit range, and fifths_to_note at the int32 extremes.
 */
#include "core/notation/notes.h"

#include <gtest/gtest.h>

#include <limits>

namespace kivolt {
namespace {

TEST(NoteToMidi, ErrorsNameTheNoteParameter) {
  // Empty, blank, an unknown letter, no octave and a fractional octave are each an invalid
  // parameter named note.
  for (const char* note : {"", " ", "H4", "C", "C4.0"}) {
    const Result<float> r = note_to_midi(note);
    ASSERT_TRUE(r.is_error()) << note;
    EXPECT_EQ(r.error().kind(), ErrorKind::kInvalidParameter);
    EXPECT_EQ(r.error().param(), "note");
  }
}

TEST(NoteToMidi, LongAccidentalRunsCountEveryMark) {
  // All 300 sharps count a semitone each: the result 360 is C4's 60 plus 300.
  EXPECT_EQ(note_to_midi(std::string("C") + std::string(300, '#') + "4")
                .value(),
            360.0f);
}

TEST(PitchClass, NegativeValuesWrapIntoTheOctave) {
  EXPECT_EQ(pitch_class(-1), 11);
  EXPECT_EQ(pitch_class(-12), 0);
  EXPECT_EQ(pitch_class(std::numeric_limits<int64_t>::min()), 4);
  EXPECT_EQ(pitch_class(25), 1);
}

TEST(MidiToNote, NumbersBeyondSixtyFourBitsHaveNoName) {
  // Magnitudes from 2^63 up have no 64-bit note number and give an empty name, while 2^62 still
  // converts.
  EXPECT_EQ(midi_to_note(0x1p63f), "");
  EXPECT_EQ(midi_to_note(-0x1p63f), "");
  EXPECT_EQ(midi_to_note(std::numeric_limits<float>::max()), "");
  EXPECT_EQ(midi_to_note(0x1p62f), "E384307168202282324");
}

TEST(FifthsToNote, ExtremeCountsNameTheirTrueClass) {
  // 7 * 2147483647 = 15032385529, which is 1 mod 12.
  EXPECT_EQ(fifths_to_note(std::numeric_limits<int32_t>::max()), "C#");
  // 7 * -2147483648 = -15032385536, which is 4 mod 12.
  EXPECT_EQ(fifths_to_note(std::numeric_limits<int32_t>::min()), "E");
}

}  // namespace
}  // namespace kivolt
