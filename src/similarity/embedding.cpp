/*
 * Maps an analysis's scalar descriptors into a fixed 48-slot vector, squashing each slot into [0,
 * 1] with tanh or a linear clamp. A slot takes a fixed fallback when its input is absent or
 * unusable. finite_input also rejects infinities, whereas any_input lets clamp_unit pin them to 0
 * or 1. Every slot from 0 through 47 is written.
 */
#include "similarity/embedding.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "rhythm/beat_intervals.h"
#include "rhythm/tempo_class.h"
#include "util/ascii.h"
#include "util/constants.h"
#include "util/utf8.h"

namespace kivolt {
namespace {

// Where each group of values starts.
constexpr size_t kMfccAt = 0;
constexpr size_t kMfccValues = 13;
constexpr size_t kChromaAt = 13;
constexpr size_t kChromaValues = 12;
constexpr size_t kContrastAt = 25;
constexpr size_t kContrastValues = 6;
constexpr size_t kKeySineAt = 43;
constexpr size_t kKeyCosineAt = 44;
constexpr size_t kKeyModeAt = 45;

// Tonics by their position on the circle of fifths from C.
constexpr std::string_view kFifths[] = {"C",  "G",  "D",  "A",  "E",  "B",
                                        "F#", "C#", "G#", "D#", "A#", "F"};

// min(max(v, 0), 1): NaN stays NaN, for the fallback to catch.
float clamp_unit(float v) {
  if (std::isnan(v)) return v;
  return std::min(std::max(v, 0.0f), 1.0f);
}

// `value` unless it is NaN.
float or_fallback(float value, float fallback) {
  return std::isnan(value) ? fallback : value;
}

// Applies `formula` to a finite source value; a missing or non-finite one
// takes the fallback.
template <typename Formula>
float finite_input(std::optional<float> x, float fallback, Formula formula) {
  if (!x || !std::isfinite(*x)) return fallback;
  return or_fallback(formula(*x), fallback);
}

// Applies `formula` to whatever the source holds; only a NaN result (or a
// missing source) takes the fallback.
template <typename Formula>
float any_input(std::optional<float> x, float fallback, Formula formula) {
  if (!x) return fallback;
  return or_fallback(formula(*x), fallback);
}

// An index past the list's end yields nullopt, so a short or empty list takes the fallback slot by
// slot.
std::optional<float> item(std::span<const float> list, size_t i) {
  if (i >= list.size()) return std::nullopt;
  return list[i];
}

float beat_regularity(std::span<const size_t> beats) {
  const std::optional<float> variation = beat_interval_variation(beats);
  if (!variation) return 0.0f;
  // A variation of 0.2 gives 0.8, and any variation of 1 or more gives 0. A nullopt variation also
  // gives 0.
  return or_fallback(clamp_unit(1.0f - *variation), 0.0f);
}

// Indices 43-45: the tonic on the circle of fifths and the mode.
void key_values(std::optional<std::string_view> key, Embedding& e) {
  // The defaults of 0.5, 0.5 and 1 mean no known tonic and major mode, and each early return keeps
  // them.
  e[kKeySineAt] = 0.5f;
  e[kKeyCosineAt] = 0.5f;
  e[kKeyModeAt] = 1.0f;
  if (!key) return;
  const std::vector<std::string_view> words = split_white_space(*key);
  if (words.empty()) return;
  // Matching is exact and case-sensitive against the sharp spellings in kFifths, so a flat name
  // such as "Bb" keeps the defaults.
  const auto tonic = std::find(std::begin(kFifths), std::end(kFifths), words[0]);
  if (tonic == std::end(kFifths)) return;
  // Each step along kFifths adds kTwoPi / 12 to the angle. C, at index 0, gives sine 0.5 and
  // cosine 1.0.
  const float theta =
      kTwoPi * static_cast<float>(tonic - std::begin(kFifths)) / 12.0f;
  e[kKeySineAt] = 0.5f + 0.5f * std::sin(theta);
  e[kKeyCosineAt] = 0.5f + 0.5f * std::cos(theta);
  // Only a second word equal to "minor", ignoring ASCII case, sets minor. Anything else, or no
  // second word, stays major.
  if (words.size() > 1 && ascii_iequals(words[1], "minor")) {
    e[kKeyModeAt] = 0.0f;
  }
}

}  // namespace

Embedding embed(const EmbeddingSource& s) {
  Embedding e{};
  for (size_t i = 0; i < kMfccValues; ++i) {
    // MFCC 0 is centred at -180 and the others at 0. So x0 = -60 gives 0.5 + 0.5 tanh(1) ≈ 0.88,
    // and x1 = 30 gives the same.
    e[kMfccAt + i] = finite_input(item(s.mfcc_mean, i), 0.5f, [i](float x) {
      return i == 0 ? 0.5f + 0.5f * std::tanh((x + 180.0f) / 120.0f)
                    : 0.5f + 0.5f * std::tanh(x / 30.0f);
    });
  }
  for (size_t i = 0; i < kChromaValues; ++i) {
    // An infinite chroma value takes the fallback 0. Contrast below uses any_input instead, so a
    // +inf contrast becomes 1.
    e[kChromaAt + i] = finite_input(item(s.chroma_mean, i), 0.0f, clamp_unit);
  }
  for (size_t i = 0; i < kContrastValues; ++i) {
    e[kContrastAt + i] = any_input(item(s.spectral_contrast_mean, i), 0.0f,
                                   [](float x) { return clamp_unit(x / 5.0f); });
  }
  // Plain float fields always hold a value, so only a NaN result falls back. A centroid of 2750 Hz
  // maps to 0.5, and the default 0 maps to 0.
  e[31] = any_input(s.spectral_centroid_mean, 0.0f, [](float x) {
    return clamp_unit((x - 500.0f) / 4500.0f);
  });
  e[32] = any_input(s.spectral_bandwidth_mean, 0.0f, [](float x) {
    return clamp_unit((x - 500.0f) / 3500.0f);
  });
  e[33] = any_input(s.spectral_rolloff_mean, 0.0f,
                    [](float x) { return clamp_unit(x / 8000.0f); });
  e[34] = any_input(s.spectral_flatness_mean, 0.0f,
                    [](float x) { return clamp_unit(4.0f * x); });
  // tempo_class needs no fallback. 120 BPM gives log2(2) / log2(3) ≈ 0.63, and a non-positive or
  // non-finite BPM gives 0.
  e[35] = tempo_class(s.bpm);
  e[36] = any_input(s.onset_density, 0.0f,
                    [](float x) { return clamp_unit(x / 12.0f); });
  e[37] = finite_input(s.danceability, 0.5f, clamp_unit);
  e[38] = beat_regularity(s.beats);
  e[39] = any_input(s.loudness_lufs, 0.0f,
                    [](float x) { return clamp_unit((x + 40.0f) / 40.0f); });
  e[40] = any_input(s.dynamic_range_db, 0.0f,
                    [](float x) { return clamp_unit(x / 30.0f); });
  e[41] = finite_input(s.dissonance, 0.0f, clamp_unit);
  e[42] = any_input(s.chord_change_rate, 0.0f,
                    [](float x) { return clamp_unit(x / 4.0f); });
  key_values(s.key, e);
  e[46] = finite_input(s.energy, 0.5f, clamp_unit);
  e[47] = finite_input(s.valence, 0.5f, clamp_unit);
  return e;
}

}  // namespace kivolt
