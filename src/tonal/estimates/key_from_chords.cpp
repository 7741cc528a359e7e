#include "tonal/estimates/key_from_chords.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "tonal/hpcp.h"
#include "tonal/key.h"

namespace kivolt {
namespace {

// Temperley's key profiles ("What's key for key?", 1999), tonic first.
constexpr std::array<float, 12> kMajorProfile = {
    5.0f, 2.0f, 3.5f, 2.0f, 4.5f, 4.0f, 2.0f, 4.5f, 2.0f, 3.5f, 1.5f, 4.0f};
constexpr std::array<float, 12> kMinorProfile = {
    5.0f, 2.0f, 3.5f, 4.5f, 2.0f, 4.0f, 2.0f, 4.5f, 3.5f, 2.0f, 1.5f, 4.0f};

// Weights of the evidence. The profile is weighted down: it cannot tell
// relative keys apart, and its harmonic-minor leading tone counts against
// the natural minor of most popular music.
constexpr float kProfileWeight = 0.3f;
constexpr float kDiatonicWeight = 1.0f;
constexpr float kTonicShareWeight = 0.5f;
constexpr float kOpeningTonicWeight = 0.5f;
constexpr float kClosingTonicWeight = 0.25f;
constexpr float kBassTonicWeight = 0.5f;
// Scores read as log odds at this scale for the confidence.
constexpr float kConfidenceScale = 0.1f;
// A key takes a few bars to establish: below this many seconds of chords
// the confidence shrinks in proportion.
constexpr double kEstablishingSeconds = 10.0;

struct Evidence {
  std::array<float, 12> chroma{};      // duration-weighted, bass and treble
  std::array<float, 12> bass_share{};  // duration-weighted share of the bass
  std::array<float, kChordStates> chord_seconds{};
  double chord_total = 0.0;
  size_t first = kNoChordState;  // the first and last chords heard
  size_t last = kNoChordState;
};

Evidence gather(std::span<const size_t> states, std::span<const double> seconds,
                const BassTrebleChroma& chroma) {
  Evidence e;
  double bass_weight = 0.0;
  for (size_t t = 0; t < states.size(); ++t) {
    const float d = static_cast<float>(seconds[t]);
    float bass_total = 0.0f;
    for (size_t pc = 0; pc < kPitchClasses; ++pc) {
      e.chroma[pc] += d * (chroma.bass.at(pc, t) + chroma.treble.at(pc, t));
      bass_total += chroma.bass.at(pc, t);
    }
    if (bass_total > 0.0f) {
      for (size_t pc = 0; pc < kPitchClasses; ++pc) {
        e.bass_share[pc] += d * chroma.bass.at(pc, t) / bass_total;
      }
      bass_weight += d;
    }
    if (states[t] == kNoChordState) continue;
    e.chord_seconds[states[t]] += d;
    e.chord_total += d;
    if (e.first == kNoChordState) e.first = states[t];
    e.last = states[t];
  }
  if (bass_weight > 0.0) {
    for (float& v : e.bass_share) v = static_cast<float>(v / bass_weight);
  }
  return e;
}

float key_score(const Evidence& e, MusicalKey key) {
  const std::array<float, 12>& profile =
      key.minor ? kMinorProfile : kMajorProfile;
  float score = kProfileWeight *
                pearson_correlation(e.chroma, profile, key.tonic);
  if (e.chord_total > 0.0) {
    double diatonic = 0.0;
    for (size_t s = 0; s < kTriadStates; ++s) {
      if (is_diatonic(key, s)) diatonic += e.chord_seconds[s];
    }
    const size_t tonic = tonic_triad(key);
    score += kDiatonicWeight * static_cast<float>(diatonic / e.chord_total);
    score += kTonicShareWeight *
             static_cast<float>(e.chord_seconds[tonic] / e.chord_total);
    if (e.first == tonic) score += kOpeningTonicWeight;
    if (e.last == tonic) score += kClosingTonicWeight;
  }
  score += kBassTonicWeight * e.bass_share[key.tonic];
  return score;
}

}  // namespace

KeyEstimateWithConfidence key_from_chords(std::span<const size_t> states,
                                          std::span<const double> seconds,
                                          const BassTrebleChroma& chroma) {
  const Evidence e = gather(states, seconds, chroma);
  std::array<float, 24> scores{};
  size_t best = 0;
  for (size_t k = 0; k < scores.size(); ++k) {
    scores[k] = key_score(e, MusicalKey{k / 2, k % 2 == 1});
    if (scores[k] > scores[best]) best = k;
  }
  double total = 0.0;
  for (float s : scores) {
    total += std::exp((s - scores[best]) / kConfidenceScale);
  }
  const double established =
      std::min(1.0, e.chord_total / kEstablishingSeconds);
  return {MusicalKey{best / 2, best % 2 == 1},
          static_cast<float>(established / total)};
}

}  // namespace kivolt
