// Note names in scientific pitch notation ("A4", "C#3", "Bb-1"): parsing to
// MIDI numbers and frequencies, naming MIDI numbers and frequencies, and
// naming a pitch class by its place on the circle of fifths. MIDI 60 is
// "C4", MIDI 69 is A4 at the reference pitch a4.
//
// Pure functions, safe from any thread. The namers never fail: numbers that
// name no note give the empty string.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "error/kivolt_error.h"

namespace kivolt {

// Pitch-class names, indexed by pitch class 0 (C) to 11 (B).
inline constexpr std::array<std::string_view, 12> kSharpNames = {
    "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
inline constexpr std::array<std::string_view, 12> kFlatNames = {
    "C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B"};

// `value` mod 12, in 0..11.
int pitch_class(int64_t value);

// MIDI number of a note name: a letter A-G in either case, any run of '#'
// (+1) and lower-case 'b' (-1), then a signed 32-bit octave ("-1", "+3").
// White space around the name is ignored. InvalidParameter `note` ("empty
// note string", "invalid note name: '...'", "invalid octave in note: '...'").
Result<float> note_to_midi(std::string_view note);

// Frequency in Hz of a note name, A4 being `a4`; the errors of note_to_midi.
Result<float> note_to_hz(std::string_view note, float a4);

// Sharp name and octave of the nearest MIDI note (halves away from zero);
// empty for NaN, infinities and values beyond the 64-bit range.
std::string midi_to_note(float midi);

// midi_to_note of the MIDI number of `hz`; empty for hz <= 0.
std::string hz_to_note(float hz, float a4);

// Sharp name of the pitch class `fifths` steps up the circle of fifths from
// C (negative: down).
std::string fifths_to_note(int32_t fifths);

}  // namespace kivolt
