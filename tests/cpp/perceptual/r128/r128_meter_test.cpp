#include "perceptual/r128/r128_meter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace kivolt {
namespace {

R128Values metered(const std::vector<float>& frames, size_t channels,
                   size_t longest_block, uint32_t seed,
                   size_t batch_bytes = R128Meter::kBatchBytes) {
  R128Meter meter(8000, channels, batch_bytes);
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
      // Held back to a step per segment, as for many channels at a high
      // rate: the same values to within the rounding of doubles.
      const R128Values short_segments = metered(frames, channels, 1500, 3, 1);
      ASSERT_EQ(short_segments.integrated_lufs.has_value(),
                whole.integrated_lufs.has_value());
      if (whole.integrated_lufs) {
        EXPECT_NEAR(*short_segments.integrated_lufs, *whole.integrated_lufs,
                    1e-9);
      }
      EXPECT_NEAR(short_segments.loudness_range_lu, whole.loudness_range_lu,
                  1e-9);
      EXPECT_EQ(short_segments.true_peak, whole.true_peak);
    }
  }
}

}  // namespace
}  // namespace kivolt
