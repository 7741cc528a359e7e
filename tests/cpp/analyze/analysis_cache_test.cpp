#include "analyze/analysis_cache.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <thread>

#include "filters/chroma.h"

namespace kivolt {
namespace {

TEST(AnalysisCache, FirstRateStaysAndTheLatestOtherRateTakesTheSecondSlot) {
  // A fresh thread starts with empty slots.
  std::thread([] {
    const auto first = analysis_cache(44100);
    EXPECT_EQ(analysis_cache(44100), first);
    const auto other = analysis_cache(22050);
    EXPECT_EQ(analysis_cache(44100), first);
    EXPECT_EQ(analysis_cache(22050), other);
    const auto third = analysis_cache(48000);  // replaces 22050
    EXPECT_EQ(analysis_cache(44100), first);
    EXPECT_NE(analysis_cache(22050), other);
    EXPECT_EQ(third->sample_rate, 48000u);
  }).join();
}

TEST(AnalysisCache, Tables) {
  const auto cache = analysis_cache(22050);
  ASSERT_EQ(cache->mel_rows.size(), kAnalysisMels);
  EXPECT_FLOAT_EQ(cache->bin_frequencies[1024], 11025.0f);
  EXPECT_NEAR(cache->dct.at(0, 5), 0.0883883f, 1e-6f);
  EXPECT_NEAR(cache->dct.at(3, 7), 0.125f * std::cos(3.1415927f * 3 * 15 / 256),
              1e-6f);
  // Contrast bands from 200 Hz up to Nyquist, in increasing order.
  EXPECT_EQ(cache->contrast_bands[0].first, 19u);  // 19 * 10.77 Hz >= 200 Hz
  EXPECT_EQ(cache->contrast_bands[5].second, kAnalysisBins - 1);
  for (size_t b = 1; b < kContrastBands; ++b) {
    EXPECT_EQ(cache->contrast_bands[b].first, cache->contrast_bands[b - 1].second);
  }
  for (const SparseRow& row : cache->mel_rows) {
    ASSERT_FALSE(row.weights.empty());
    EXPECT_GT(row.weights.front(), 0.0f);
    EXPECT_GT(row.weights.back(), 0.0f);
  }
}

// The interleaved bank gives what the dense chroma filter bank gives, at
// usual rates and at an absurd one, where the rows cover different bins.
TEST(AnalysisCache, ChromaBankIsTheChromaFilterBank) {
  std::mt19937 random(3);
  std::uniform_real_distribution<float> power(0.0f, 4.0f);
  std::vector<float> values(kAnalysisBins);
  for (float& v : values) v = power(random);
  for (const uint32_t rate :
       {1000u, 8000u, 22050u, 44100u, 96000u, 192000u, 2147483648u}) {
    const Matrix<float> dense =
        chroma(kAnalysisFft, kAnalysisChroma, static_cast<float>(rate), 0.0f)
            .value();
    std::array<float, kAnalysisChroma> banked{};
    analysis_cache(rate)->chroma.apply(values.data(), banked);
    for (size_t c = 0; c < kAnalysisChroma; ++c) {
      float expected = 0.0f;
      for (size_t k = 0; k < kAnalysisBins; ++k) {
        expected += dense.at(c, k) * values[k];
      }
      EXPECT_NEAR(banked[c], expected, 1e-5f * std::fabs(expected))
          << rate << " " << c;
    }
  }
}

}  // namespace
}  // namespace kivolt
