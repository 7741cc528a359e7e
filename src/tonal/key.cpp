/*
 * Scores a 12-bin chroma against a major and a minor profile at each of the twelve tonics, and
 * picks keys from those 24 Pearson correlations. key_scores lays them out major then minor for
 * each tonic. detect_key and detect_key_candidates both keep that order among ties: detect_key
 * replaces its winner only on a strictly larger score, and the candidates use a stable sort.
 * camelot maps any listed tonic spelling to a wheel code through its pitch class.
 */
#include "tonal/key.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "tonal/pitch_class_names.h"
#include "util/clamp.h"

namespace kivolt {
namespace {

constexpr size_t kKeys = 12;

// Krumhansl-Kessler profiles, tonic first, then rising semitones.
constexpr std::array<float, kKeys> kMajorProfile = {
    0.748f, 0.060f, 0.488f, 0.082f, 0.670f, 0.460f,
    0.096f, 0.715f, 0.104f, 0.366f, 0.057f, 0.400f};
constexpr std::array<float, kKeys> kMinorProfile = {
    0.712f, 0.084f, 0.474f, 0.618f, 0.049f, 0.460f,
    0.105f, 0.747f, 0.404f, 0.067f, 0.133f, 0.330f};

// Camelot codes by pitch class.
constexpr std::array<std::string_view, kKeys> kCamelotMajor = {
    "8B", "3B", "10B", "5B", "12B", "7B", "2B", "9B", "4B", "11B", "6B", "1B"};
// Indexed by the tonic's pitch class, like the major table: A (9) minor is 8A.
constexpr std::array<std::string_view, kKeys> kCamelotMinor = {
    "5A", "12A", "7A", "2A", "9A", "4A", "11A", "6A", "1A", "8A", "3A", "10A"};

// Tonic spellings the wheel knows, with their pitch classes.
struct Spelling {
  std::string_view text;
  size_t pitch_class;
};
// Enharmonic spellings share a class, so C# and Db both give 3B in major. Only these 21 exact-case
// spellings are known.
constexpr Spelling kSpellings[] = {
    {"C", 0},   {"D", 2},   {"E", 4},   {"F", 5},   {"G", 7},
    {"A", 9},   {"B", 11},  {"B#", 0},  {"C#", 1},  {"Db", 1},
    {"D#", 3},  {"Eb", 3},  {"Fb", 4},  {"E#", 5},  {"F#", 6},
    {"Gb", 6},  {"G#", 8},  {"Ab", 8},  {"A#", 10}, {"Bb", 10},
    {"Cb", 11}};

// Lowest correlation a key can start from; a real one is at least -1.
constexpr float kNoCorrelation = -2.0f;
// Floor on the confidence denominator: a best of 0.0005 over a second of 0 gives 0.5 rather than a
// huge ratio.
constexpr float kMinConfidenceScale = 0.001f;

struct KeyScore {
  bool minor;
  size_t root;
  float correlation;
};

// The 24 correlations: major root 0, minor root 0, major root 1, ...
std::array<KeyScore, 2 * kKeys> key_scores(std::span<const float> chroma) {
  std::array<KeyScore, 2 * kKeys> scores{};
  for (size_t root = 0; root < kKeys; ++root) {
    scores[2 * root] = {false, root,
                        pearson_correlation(chroma, kMajorProfile, root)};
    scores[2 * root + 1] = {true, root,
                            pearson_correlation(chroma, kMinorProfile, root)};
  }
  return scores;
}

std::string_view mode_text(bool minor) { return minor ? "minor" : "major"; }

}  // namespace

// Rotating the chroma lines up profile[0], the tonic, with bin root. For root 9 (A), i = 0 reads
// chroma[9] and i = 3 reads chroma[0]. Both spans must hold 12 values.
float pearson_correlation(std::span<const float> chroma,
                          std::span<const float> profile, size_t root) {
  float mean_x = 0.0f, mean_y = 0.0f;
  for (size_t i = 0; i < kKeys; ++i) {
    mean_x += chroma[(i + root) % kKeys];
    mean_y += profile[i];
  }
  mean_x /= static_cast<float>(kKeys);
  mean_y /= static_cast<float>(kKeys);
  float sxy = 0.0f, sxx = 0.0f, syy = 0.0f;
  for (size_t i = 0; i < kKeys; ++i) {
    const float dx = chroma[(i + root) % kKeys] - mean_x;
    const float dy = profile[i] - mean_y;
    sxy += dx * dy;
    sxx += dx * dx;
    syy += dy * dy;
  }
  const float product = sxx * syy;
  // Zero variance on either side, or a NaN, gives 0 instead of a division by zero.
  if (!(product > 0.0f)) return 0.0f;
  return sxy / std::sqrt(product);
}

KeyEstimate detect_key(std::span<const float> chroma) {
  KeyEstimate estimate;
  if (chroma.size() != kKeys) return estimate;
  const auto scores = key_scores(chroma);
  float best = std::max(scores[0].correlation, kNoCorrelation);
  // Because this starts below any real correlation, the first smaller score becomes the runner-up.
  // A beaten best is demoted to runner-up.
  float second = kNoCorrelation;
  const KeyScore* winner = &scores[0];
  for (size_t i = 1; i < scores.size(); ++i) {
    const float v = scores[i].correlation;
    if (v > best) {
      second = best;
      best = v;
      winner = &scores[i];
    } else if (v > second) {
      second = v;
    }
  }
  estimate.tonic = kSharpPitchClassNames[winner->root];
  estimate.mode = mode_text(winner->minor);
  // Confidence is the margin relative to the best: 0.8 over 0.6 gives 0.25. A best of -1 leaves it
  // at 0.
  if (best > -1.0f) {
    estimate.confidence = clamp01(
        (best - second) / std::max(std::fabs(best), kMinConfidenceScale));
  }
  return estimate;
}

std::vector<KeyCandidate> detect_key_candidates(std::span<const float> chroma) {
  if (chroma.size() != kKeys) return {};
  auto scores = key_scores(chroma);
  // NaN compares as the lowest correlation so the order stays strict.
  const auto rank = [](float v) { return std::isnan(v) ? -INFINITY : v; };
  // The sort is stable, so equal scores keep key_scores order, which matches detect_key's
  // tie-break.
  std::stable_sort(scores.begin(), scores.end(),
                   [&](const KeyScore& a, const KeyScore& b) {
                     return rank(a.correlation) > rank(b.correlation);
                   });
  std::vector<KeyCandidate> candidates;
  for (size_t i = 0; i < 3; ++i) {
    const KeyScore& s = scores[i];
    const std::string_view tonic = kSharpPitchClassNames[s.root];
    const std::string_view mode = mode_text(s.minor);
    // Tonics are written with sharps, and the spelling table holds every sharp name. Negative
    // correlations score 0.
    candidates.push_back({std::string(tonic) + " " + std::string(mode),
                          camelot(tonic, mode).value_or("?"),
                          clamp01(s.correlation)});
  }
  return candidates;
}

std::optional<std::string> camelot(std::string_view tonic,
                                   std::string_view mode) {
  const auto spelling =
      std::find_if(std::begin(kSpellings), std::end(kSpellings),
                   [tonic](const Spelling& s) { return s.text == tonic; });
  if (spelling == std::end(kSpellings)) return std::nullopt;
  if (mode == "maj" || mode == "major") {
    return std::string(kCamelotMajor[spelling->pitch_class]);
  }
  if (mode == "min" || mode == "minor") {
    return std::string(kCamelotMinor[spelling->pitch_class]);
  }
  return std::nullopt;
}

}  // namespace kivolt
