// Keys written "note:mode" (a major or minor key on a tonic): their scale
// degrees and the spelled names of their seven notes.
//
// Pure functions, safe from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "error/kivolt_error.h"

namespace kivolt {

struct ParsedKey {
  std::string tonic;  // as written
  std::string mode;   // lower-cased
};

// Splits at ':' into exactly two parts; InvalidParameter `key` otherwise.
Result<ParsedKey> parse_key(std::string_view key);

// Semitones above the tonic of the seven degrees of the key's mode ("major"
// or "maj", "minor" or "min"); the tonic is not examined. InvalidParameter
// `key` for a malformed key or another mode.
Result<std::vector<int32_t>> key_to_degrees(std::string_view key);

// The names of the key's seven notes, from the tonic up: flat names when the
// tonic contains a lower-case 'b' or is "F", sharp names otherwise.
// InvalidParameter `key` as for key_to_degrees, then `note` for a tonic that
// is not a letter with at most one standard accidental.
Result<std::vector<std::string>> key_to_notes(std::string_view key);

}  // namespace kivolt
