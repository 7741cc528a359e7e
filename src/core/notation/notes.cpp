/*
 * Converts between note names and MIDI numbers. note_to_midi reads a letter, a run of accidentals
 * and a signed octave. midi_to_note rounds, then splits the number into a pitch class and a
 * floor-divided octave. The Hz and circle-of-fifths variants go through these, with pitch_class as
 * the common modulo.
 */
#include "core/notation/notes.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

#include "core/convert.h"
#include "util/ascii.h"
#include "util/utf8.h"

namespace kivolt {
namespace {

constexpr int kSemitonesPerOctave = 12;
constexpr int kSemitonesPerFifth = 7;
// MIDI 0 is C-1: octave o starts at MIDI 12 * (o + 1).
constexpr int64_t kOctaveMinusOneMidi = 12;

struct Letter {
  char lower;
  int pitch_class;
};
constexpr Letter kLetters[] = {{'c', 0}, {'d', 2}, {'e', 4}, {'f', 5},
                               {'g', 7}, {'a', 9}, {'b', 11}};

KivoltError note_error(std::string_view reason, std::string_view note) {
  return KivoltError::invalid_parameter(
      "note", std::string(reason) + ": '" + std::string(note) + "'");
}

// A decimal signed 32-bit integer with at most one leading sign.
std::optional<int64_t> parse_octave(std::string_view text) {
  // The sign is stripped by hand and only digits may follow it; from_chars accepts a leading '-'
  // but not '+', and the digit check also rejects input such as "--3".
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  int64_t magnitude = 0;
  const auto [end, ec] =
      std::from_chars(text.data(), text.data() + text.size(), magnitude);
  // A digit run too long for int64_t fails here as out of range.
  if (ec != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  const int64_t octave = negative ? -magnitude : magnitude;
  if (octave < std::numeric_limits<int32_t>::min() ||
      octave > std::numeric_limits<int32_t>::max()) {
    return std::nullopt;
  }
  return octave;
}

}  // namespace

int pitch_class(int64_t value) {
  // C++ % truncates toward zero, so -1 % 12 is -1; adding 12 gives 11 (B).
  const int64_t r = value % kSemitonesPerOctave;
  return static_cast<int>(r < 0 ? r + kSemitonesPerOctave : r);
}

Result<float> note_to_midi(std::string_view note) {
  const std::string_view text = trim_white_space(note);
  if (text.empty()) {
    return KivoltError::invalid_parameter("note", "empty note string");
  }
  const Letter* letter = nullptr;
  for (const Letter& l : kLetters) {
    if (ascii_lower(text[0]) == l.lower) letter = &l;
  }
  if (letter == nullptr) return note_error("invalid note name", text);

  // Accidentals are counted in 64 bits: a long run cannot overflow.
  int64_t accidentals = 0;
  size_t pos = 1;
  // Only lower-case 'b' counts as a flat; an upper-case 'B' after the letter is left to
  // parse_octave, which rejects it.
  for (; pos < text.size() && (text[pos] == '#' || text[pos] == 'b'); ++pos) {
    accidentals += text[pos] == '#' ? 1 : -1;
  }
  const std::optional<int64_t> octave = parse_octave(text.substr(pos));
  if (!octave) return note_error("invalid octave in note", text);
  // Example "C#4": 1 + 4 * 12 + 0 + 12 = 61.
  return static_cast<float>(accidentals + *octave * kSemitonesPerOctave +
                            letter->pitch_class + kOctaveMinusOneMidi);
}

Result<float> note_to_hz(std::string_view note, float a4) {
  KV_ASSIGN_OR_RETURN(const float midi, note_to_midi(note));
  return midi_to_hz(midi, a4);
}

std::string midi_to_note(float midi) {
  constexpr float kInt64Limit = 0x1p63f;
  const float rounded = std::round(midi);
  // Outside ±2^63 the conversion to int64_t would be undefined; NaN fails the comparison too,
  // giving the empty string.
  if (!(rounded > -kInt64Limit && rounded < kInt64Limit)) return {};
  const int64_t n = static_cast<int64_t>(rounded);
  const int pc = pitch_class(n);
  // Floor division: MIDI -1 is B-2.
  const int64_t octave = (n - pc) / kSemitonesPerOctave - 1;
  return std::string(kSharpNames[pc]) + std::to_string(octave);
}

std::string hz_to_note(float hz, float a4) {
  return midi_to_note(hz_to_midi(hz, a4));
}

std::string fifths_to_note(int32_t fifths) {
  // In 64 bits, so that every 32-bit count of fifths names its true class.
  return std::string(
      kSharpNames[pitch_class(int64_t{kSemitonesPerFifth} * fifths)]);
}

}  // namespace kivolt
