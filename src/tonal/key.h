// Musical key from a 12-bin chroma vector (bin 0 = C) by the
// Krumhansl-Schmuckler method: the chroma is correlated with a major and a
// minor key profile rotated to each of the twelve tonics. Also the Camelot
// wheel code of a key, which DJs use for harmonic mixing.
//
// Thread safety: pure functions over constant tables.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kivolt {

// Below this confidence an estimate's mode is not trusted either way.
inline constexpr float kTrustedKeyConfidence = 0.05f;

struct KeyEstimate {
  std::string tonic = "C";     // "C", "C#", ..., "B" (sharps only)
  std::string mode = "major";  // "major" or "minor"
  float confidence = 0.0f;     // [0, 1]: the margin over the runner-up
};

struct KeyCandidate {
  std::string key;      // tonic, one space, mode: "F# minor"
  std::string camelot;  // Camelot code, "?" when there is none
  float score;          // the correlation clamped to [0, 1]
};

// Pearson correlation of chroma[(i + root) mod 12] with profile[i]; 0 for a
// flat chroma or profile. Both hold 12 values; root is 0 ... 11.
float pearson_correlation(std::span<const float> chroma,
                          std::span<const float> profile, size_t root);

// The best of the 24 keys; C major with confidence 0 unless the chroma holds
// exactly 12 values. Among equal correlations major comes before minor and
// lower tonics first.
KeyEstimate detect_key(std::span<const float> chroma);

// The three best keys, best first (ties in the order of detect_key); empty
// unless the chroma holds exactly 12 values.
std::vector<KeyCandidate> detect_key_candidates(std::span<const float> chroma);

// The Camelot code ("8B", "5A", ...) of a tonic spelled "A"-"G" with an
// optional "#" or "b" and a mode "maj", "major", "min" or "minor" (exact
// case); none for any other spelling.
std::optional<std::string> camelot(std::string_view tonic,
                                   std::string_view mode);

}  // namespace kivolt
