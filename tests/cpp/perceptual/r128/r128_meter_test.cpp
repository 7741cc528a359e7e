#include "perceptual/r128/r128_meter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace kivolt {
namespace {

R128Values metered(const std::vector<float>& frames, size_t channels,
                   size_t longest_block, uint32_t seed) {
  R128Meter meter(8000, channels);
  std::mt19937 rng(seed);
  std::uniform_int_distribution<size_t> block(0, longest_block);
  const size_t n = frames.size() / channels;
  for (size_t done = 0; done < n;) {
    const size_t count = std::min(n - done, block(rng));
    meter.add(std::span(frames).subspan(done * channels, count * channels));
    done += count;
  }
  return meter.finish();
}

// However the stream arrives, every value is the same, for streams shorter
// than a 400 ms block, of a few segments and of many batches.
TEST(R128Meter, ValuesDoNotDependOnTheBlocks) {
  std::mt19937 rng(4);
  std::normal_distribution<float> d(0.0f, 0.2f);
  for (size_t channels : {1, 2, 6}) {
    for (size_t n : {1000, 30000, 400000}) {
      std::vector<float> frames(n * channels);
      for (size_t i = 0; i < frames.size(); ++i) {
        // A level that changes gives the loudness range something to read.
        frames[i] = d(rng) * (1.0f + static_cast<float>((i / 20000) % 3));
      }
      const R128Values whole = metered(frames, channels, n, 1);
      const R128Values pieces = metered(frames, channels, 1500, 2);
      EXPECT_EQ(whole.integrated_lufs, pieces.integrated_lufs) << channels << " " << n;
      EXPECT_EQ(whole.loudness_range_lu, pieces.loudness_range_lu);
      EXPECT_EQ(whole.true_peak, pieces.true_peak);
      EXPECT_EQ(whole.sample_peak, pieces.sample_peak);
      EXPECT_EQ(whole.integrated_lufs.has_value(), n >= 3200);
    }
  }
}

}  // namespace
}  // namespace kivolt
