/*
 * Checks dissonance_from_peaks over lists of (frequency, magnitude) peaks: fewer than two peaks
 * score 0, and so do unison and widely spaced pairs, while a close pair follows the Plomp-Levelt
 * curve and the total is normalised by the pair weights.
 */
#include "tonal/dissonance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace kivolt {
namespace {

TEST(Dissonance, NeedsTwoPeaks) {
  EXPECT_EQ(dissonance_from_peaks({}), 0.0f);
  const std::vector<SpectralPeak> one = {{440.0f, 1.0f}};
  EXPECT_EQ(dissonance_from_peaks(one), 0.0f);
}

TEST(Dissonance, UnisonIsSmoothAndCloseNeighboursAreRough) {
  const std::vector<SpectralPeak> unison = {{400.0f, 1.0f}, {400.0f, 1.0f}};
  // At x = 0 the two exponentials are equal and cancel.
  EXPECT_EQ(dissonance_from_peaks(unison), 0.0f);
  const std::vector<SpectralPeak> close = {{400.0f, 1.0f}, {430.0f, 1.0f}};
  // s = 0.24 / (0.0207 * 400 + 18.96), x = 30: the Plomp-Levelt curve.
  const float s = 0.24f / (0.0207f * 400.0f + 18.96f);
  const float expected = std::exp(-3.5144f * s * 30.0f) - std::exp(-5.7564f * s * 30.0f);
  EXPECT_NEAR(dissonance_from_peaks(close), expected, 1e-6f);
  EXPECT_GT(expected, 0.1f);
  // Far apart partials do not beat.
  const std::vector<SpectralPeak> far = {{100.0f, 1.0f}, {4000.0f, 1.0f}};
  // Here s·x is about 44.5, so both exponentials fall below the float range and the result is
  // exactly 0.
  EXPECT_EQ(dissonance_from_peaks(far), 0.0f);
}

TEST(Dissonance, PairsAreWeightedByTheirMagnitudes) {
  const std::vector<SpectralPeak> peaks = {
      {400.0f, 1.0f}, {430.0f, 1.0f}, {5000.0f, 3.0f}};
  const std::vector<SpectralPeak> pair = {{400.0f, 1.0f}, {430.0f, 1.0f}};
  // The far peak adds weight 3 + 3 but no roughness.
  EXPECT_NEAR(dissonance_from_peaks(peaks), dissonance_from_peaks(pair) / 7.0f,
              1e-6f);
}

}  // namespace
}  // namespace kivolt
