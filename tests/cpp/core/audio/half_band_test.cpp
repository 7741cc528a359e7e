#include "core/audio/half_band.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <vector>

#include "core/audio/resample.h"
#include "core/audio/resample_stream.h"

namespace kivolt {
namespace {

std::vector<float> halving_noise(size_t n, float scale) {
  std::mt19937 rng(static_cast<uint32_t>(n));
  std::uniform_real_distribution<float> d(-scale, scale);
  std::vector<float> y(n);
  for (float& v : y) v = d(rng);
  return y;
}

// Any range of outputs, at the signal's edges or inside it, in blocks of any
// length, is the resampling stream's 2:1 output there bit for bit, and so
// is resample(x, 2, 1), which halves a long signal in pieces on the pool;
// so is a signal near the top of float32, whose sums overflow unless taken
// again on halved samples.
TEST(HalveRange, EqualsResampleOverAnyRange) {
  const float huge = std::numeric_limits<float>::max() / 2.0f;
  for (float scale : {0.3f, huge}) {
    for (size_t n : {size_t{1}, size_t{2}, size_t{31}, size_t{33},
                     size_t{9001}, (size_t{1} << 18) + 77}) {
      const std::vector<float> x = halving_noise(n, scale);
      ResampleStream stream(2, 1);
      std::vector<float> streamed;
      stream.push(x, streamed);
      ASSERT_TRUE(stream.finish(streamed).ok());
      ASSERT_EQ(streamed.size(), n / 2);
      const Result<std::vector<float>> resampled = resample(x, 2, 1);
      ASSERT_TRUE(resampled.ok());
      EXPECT_EQ(resampled.value(), streamed);
      for (size_t piece : {size_t{1}, size_t{7}, size_t{2500}}) {
        std::vector<float> out(n / 2);
        for (size_t first = 0; first < out.size(); first += piece) {
          const size_t count = std::min(piece, out.size() - first);
          halve_range(x, first, std::span<float>(out).subspan(first, count));
        }
        EXPECT_EQ(out, streamed)
            << "n " << n << ", scale " << scale << ", piece " << piece;
      }
    }
  }
}

}  // namespace
}  // namespace kivolt
