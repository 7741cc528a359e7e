/*
 * Tests key detection from a 12-bin chroma vector. A major profile rotated onto a tonic must come
 * back as that key with its Camelot code. Flat, wrong-length and NaN-holding vectors must give
 * zero or finite scores. The camelot lookup must map sharp, flat and enharmonic spellings and
 * reject malformed ones.
 */
#include "tonal/key.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace kivolt {
namespace {

const std::vector<float> kMajor = {0.748f, 0.060f, 0.488f, 0.082f,
                                   0.670f, 0.460f, 0.096f, 0.715f,
                                   0.104f, 0.366f, 0.057f, 0.400f};

// The profile with its tonic moved to pitch class `root`.
std::vector<float> rotated(const std::vector<float>& profile, size_t root) {
  // Entry i moves to (i + root) % 12, so the profile's tonic at index 0 lands on root; with root 7
  // it lands on index 7, which the test reads as G.
  std::vector<float> chroma(12);
  for (size_t i = 0; i < 12; ++i) chroma[(i + root) % 12] = profile[i];
  return chroma;
}

TEST(Key, MajorProfileOnGIsGMajor) {
  const std::vector<float> chroma = rotated(kMajor, 7);
  // The chroma is an exact rotation of kMajor, so correlating it against kMajor at a shift of 7 is
  // expected to give exactly 1.
  EXPECT_FLOAT_EQ(pearson_correlation(chroma, kMajor, 7), 1.0f);
  const KeyEstimate key = detect_key(chroma);
  EXPECT_EQ(key.tonic, "G");
  EXPECT_EQ(key.mode, "major");
  EXPECT_GT(key.confidence, 0.0f);
  const std::vector<KeyCandidate> candidates = detect_key_candidates(chroma);
  ASSERT_EQ(candidates.size(), 3u);
  EXPECT_EQ(candidates[0].key, "G major");
  EXPECT_EQ(candidates[0].camelot, "9B");
  EXPECT_FLOAT_EQ(candidates[0].score, 1.0f);
}

// A constant vector has no variance to correlate, so every score is 0. The expected candidates
// show the order on ties: C major, then C minor, then C# major, so major comes before minor on
// each tonic.
TEST(Key, FlatChromaIsCMajorWithoutConfidence) {
  const std::vector<float> flat(12, 0.5f);
  const KeyEstimate key = detect_key(flat);
  EXPECT_EQ(key.tonic + " " + key.mode, "C major");
  EXPECT_EQ(key.confidence, 0.0f);
  const auto candidates = detect_key_candidates(flat);
  ASSERT_EQ(candidates.size(), 3u);
  EXPECT_EQ(candidates[0].key, "C major");
  EXPECT_EQ(candidates[1].key, "C minor");
  EXPECT_EQ(candidates[2].key, "C# major");
  for (const KeyCandidate& c : candidates) EXPECT_EQ(c.score, 0.0f);
}

TEST(Key, WrongLengthAndNaNAreHarmless) {
  const std::vector<float> eleven(11, 1.0f);
  EXPECT_EQ(detect_key(eleven).confidence, 0.0f);
  EXPECT_TRUE(detect_key_candidates(eleven).empty());
  // A major profile on D with one NaN entry; scores must stay finite and Camelot codes real, never
  // "?".
  std::vector<float> nan_chroma = rotated(kMajor, 2);
  nan_chroma[4] = std::numeric_limits<float>::quiet_NaN();
  const KeyEstimate key = detect_key(nan_chroma);
  EXPECT_FALSE(std::isnan(key.confidence));
  for (const KeyCandidate& c : detect_key_candidates(nan_chroma)) {
    EXPECT_FALSE(std::isnan(c.score));
    EXPECT_NE(c.camelot, "?");
  }
}

struct CamelotCase {
  const char* tonic;
  const char* mode;
  const char* code;  // null: no code
};

TEST(Key, CamelotCodesOfEverySpelling) {
  // Each of the 24 keys appears once, some under enharmonic spellings (B#, Fb, E#, Cb) or the
  // short modes maj and min. The null rows expect lowercase tonics, a capitalised mode, H, double
  // sharps and an empty tonic to get no code.
  const CamelotCase kCases[] = {
      {"C", "major", "8B"},  {"B#", "maj", "8B"},   {"C", "minor", "5A"},
      {"C#", "major", "3B"}, {"Db", "min", "12A"},  {"D", "major", "10B"},
      {"D", "minor", "7A"},  {"Eb", "major", "5B"}, {"D#", "minor", "2A"},
      {"Fb", "major", "12B"}, {"E", "minor", "9A"}, {"E#", "major", "7B"},
      {"F", "minor", "4A"},  {"Gb", "major", "2B"}, {"F#", "minor", "11A"},
      {"G", "major", "9B"},  {"G", "minor", "6A"},  {"Ab", "major", "4B"},
      {"G#", "minor", "1A"}, {"A", "major", "11B"}, {"A", "minor", "8A"},
      {"Bb", "major", "6B"}, {"A#", "minor", "3A"}, {"Cb", "major", "1B"},
      {"B", "minor", "10A"}, {"db", "min", nullptr}, {"Db", "Major", nullptr},
      {"H", "major", nullptr}, {"C##", "major", nullptr}, {"", "minor", nullptr},
  };
  for (const CamelotCase& c : kCases) {
    const std::optional<std::string> code = camelot(c.tonic, c.mode);
    if (c.code == nullptr) {
      EXPECT_FALSE(code.has_value()) << c.tonic << " " << c.mode;
    } else {
      // value_or keeps a missing code from throwing, so it fails as a readable mismatch instead.
      EXPECT_EQ(code.value_or("none"), c.code) << c.tonic << " " << c.mode;
    }
  }
}

}  // namespace
}  // namespace kivolt
