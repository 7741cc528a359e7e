/*
 * Exercises match_score on random 32-bit word sequences: exact scores for known bit error rates
 * and alignments, low scores for offsets beyond ±24 or overlaps below the minimum, and the rule
 * score = 1 − 2 × BER at the best offset. Slices, concatenations and complements of the fixed kA
 * build each case, with kJunk as unrelated filler.
 */
#include "fingerprint/match.h"

#include <gtest/gtest.h>

#include <random>

namespace kivolt::fingerprint {
namespace {

Fingerprint random_words(unsigned seed, size_t n) {
  std::mt19937 rng(seed);
  Fingerprint words(n);
  for (uint32_t& w : words) w = static_cast<uint32_t>(rng());
  return words;
}

// Words [from, to) of `words`.
Fingerprint slice(const Fingerprint& words, size_t from, size_t to) {
  return Fingerprint(words.begin() + from, words.begin() + to);
}

Fingerprint concat(Fingerprint a, const Fingerprint& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Fingerprint complement(Fingerprint words) {
  for (uint32_t& w : words) w = ~w;
  return words;
}

// Fixed seeds make kA and kJunk the same on every run, so exact scores can be expected.
const Fingerprint kA = random_words(1, 100);
const Fingerprint kJunk = random_words(2, 100);

TEST(FingerprintMatch, ExactScores) {
  Fingerprint eight_bits_off = slice(kA, 0, 8);
  // Flips the top 8 bits of word 3, so offset 0 has 8 errors in 8 × 32 = 256 bits and scores 1 − 2
  // × 8/256 = 0.9375.
  eight_bits_off[3] ^= 0xFF000000u;
  const struct {
    const char* name;
    Fingerprint a;
    Fingerprint b;
    float score;
  } kCases[] = {
      {"identical", kA, kA, 1.0f},
      {"empty first", {}, kA, 0.0f},
      {"empty second", kA, {}, 0.0f},
      {"both empty", {}, {}, 0.0f},
      // Every offset compares a word with its complement.
      {"constant vs its complement", Fingerprint(10, kA[0]),
       complement(Fingerprint(10, kA[0])), 0.0f},
      {"3 words never overlap 4", slice(kA, 0, 3), slice(kA, 0, 3), 0.0f},
      {"4 words overlap exactly 4", slice(kA, 0, 4), slice(kA, 0, 4), 1.0f},
      // BER 8 / 256 at offset 0.
      {"8 of 256 bits differ", slice(kA, 0, 8), eight_bits_off, 0.9375f},
      {"b lacks a's first 5 words", kA, slice(kA, 5, 100), 1.0f},
      {"a lacks b's first 5 words", slice(kA, 5, 100), kA, 1.0f},
      {"largest offset, -24", kA, slice(kA, 24, 100), 1.0f},
      {"largest offset, +24", slice(kA, 24, 100), kA, 1.0f},
      // min_overlap 10: 10 aligned words qualify at offset -10.
      {"overlap at the minimum", slice(kA, 0, 20),
       concat(slice(kA, 10, 20), slice(kJunk, 0, 10)), 1.0f},
  };
  // The exact float comparison relies on each expected score being an exact binary fraction. The
  // complement case needs 0, where 1 − 2 × BER would give −1, so the score must not go below 0.
  for (const auto& c : kCases) {
    EXPECT_EQ(match_score(c.a, c.b), c.score) << c.name;
  }
}

TEST(FingerprintMatch, AlignmentsOutOfReachScoreLow) {
  const struct {
    const char* name;
    Fingerprint a;
    Fingerprint b;
  } kCases[] = {
      {"unrelated", kA, kJunk},
      {"offset -25", kA, slice(kA, 25, 100)},
      {"offset +25", slice(kA, 25, 100), kA},
      // The aligned run is 9 words, one short of min_overlap 10.
      {"overlap below the minimum", slice(kA, 0, 20),
       concat(slice(kA, 11, 20), slice(kJunk, 0, 11))},
  };
  for (const auto& c : kCases) {
    EXPECT_LT(match_score(c.a, c.b), 0.3f) << c.name;
  }
}

TEST(FingerprintMatch, ScoreIsOneMinusTwiceTheBitErrorRate) {
  // Flipping the k low bits of every word gives BER k / 32 at offset 0, far
  // below the ~1/2 of every other offset.
  for (uint32_t k = 0; k <= 8; ++k) {
    Fingerprint b = kA;
    // (1u << k) − 1 masks the k low bits: k = 0 flips none and scores 1, and k = 8 flips 8 of 32
    // and scores 1 − 16/32 = 0.5.
    for (uint32_t& w : b) w ^= (1u << k) - 1;
    EXPECT_EQ(match_score(kA, b), 1.0f - 2.0f * static_cast<float>(k) / 32.0f)
        << k;
  }
}

}  // namespace
}  // namespace kivolt::fingerprint
