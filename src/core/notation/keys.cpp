/*
 * Parses "note:mode" keys and expands them. parse_key splits at the single colon and lower-cases
 * the mode, and mode_degrees finds that mode in the major or minor table. key_to_notes also
 * matches the tonic against kTonics and spells each degree with the flat or sharp names from
 * notes.h.
 */
#include "core/notation/keys.h"

#include <array>

#include "core/notation/notes.h"
#include "util/ascii.h"

namespace kivolt {
namespace {

using Degrees = std::array<int32_t, 7>;
constexpr Degrees kMajorDegrees = {0, 2, 4, 5, 7, 9, 11};
constexpr Degrees kMinorDegrees = {0, 2, 3, 5, 7, 8, 10};

struct ModeName {
  std::string_view name;
  const Degrees* degrees;
};
// Compared exactly, which is why parse_key lower-cases the mode beforehand.
constexpr ModeName kModes[] = {{"major", &kMajorDegrees},
                               {"maj", &kMajorDegrees},
                               {"minor", &kMinorDegrees},
                               {"min", &kMinorDegrees}};

// The tonic spellings a key accepts (compared ignoring ASCII case), with
// their pitch classes; E#, B#, Cb and Fb are not among them.
struct TonicName {
  std::string_view name;
  int pitch_class;
};
constexpr TonicName kTonics[] = {
    {"c", 0},   {"d", 2},   {"e", 4},   {"f", 5},   {"g", 7},   {"a", 9},
    {"b", 11},  {"c#", 1},  {"d#", 3},  {"f#", 6},  {"g#", 8},  {"a#", 10},
    {"db", 1},  {"eb", 3},  {"gb", 6},  {"ab", 8},  {"bb", 10}};

Result<const Degrees*> mode_degrees(std::string_view mode) {
  for (const ModeName& m : kModes) {
    if (m.name == mode) return m.degrees;
  }
  return KivoltError::invalid_parameter(
      "key", "unknown mode: '" + std::string(mode) + "'");
}

}  // namespace

Result<ParsedKey> parse_key(std::string_view key) {
  const size_t colon = key.find(':');
  // Exactly one colon is required: a key with none, or with a second one as in "C:major:x", is
  // rejected.
  if (colon == std::string_view::npos ||
      key.find(':', colon + 1) != std::string_view::npos) {
    return KivoltError::invalid_parameter(
        "key", "key must be 'note:mode', got '" + std::string(key) + "'");
  }
  // ASCII lower-casing matches the mode names exactly as full Unicode
  // lower-casing would: no non-ASCII character lower-cases into one of them.
  return ParsedKey{std::string(key.substr(0, colon)),
                   ascii_lower(key.substr(colon + 1))};
}

Result<std::vector<int32_t>> key_to_degrees(std::string_view key) {
  KV_ASSIGN_OR_RETURN(const ParsedKey parsed, parse_key(key));
  KV_ASSIGN_OR_RETURN(const Degrees* degrees, mode_degrees(parsed.mode));
  return std::vector<int32_t>(degrees->begin(), degrees->end());
}

Result<std::vector<std::string>> key_to_notes(std::string_view key) {
  KV_ASSIGN_OR_RETURN(const ParsedKey parsed, parse_key(key));
  KV_ASSIGN_OR_RETURN(const Degrees* degrees, mode_degrees(parsed.mode));
  const TonicName* tonic = nullptr;
  for (const TonicName& t : kTonics) {
    // The scan does not stop at a match, but the tonic names differ even ignoring case, so at most
    // one entry matches.
    if (ascii_iequals(parsed.tonic, t.name)) tonic = &t;
  }
  if (tonic == nullptr) {
    return KivoltError::invalid_parameter(
        "note", "unknown note name: '" + parsed.tonic + "'");
  }
  // Decided on the tonic as written: "Bb" and "Eb" contain 'b', and "F" takes flats without an
  // accidental. A lower-case "b" tonic also contains 'b' and takes flats, while a lower-case "f"
  // takes sharps.
  const bool flats = parsed.tonic.find('b') != std::string::npos ||
                     parsed.tonic == "F";
  const auto& names = flats ? kFlatNames : kSharpNames;
  std::vector<std::string> notes;
  notes.reserve(degrees->size());
  for (int32_t d : *degrees) {
    // Example "D:minor": pitch class 2 plus degrees 0, 2, 3, 5, 7, 8, 10 spells D E F G A A# C.
    notes.emplace_back(names[pitch_class(tonic->pitch_class + d)]);
  }
  return notes;
}

}  // namespace kivolt
