#include "core/audio/pcm16.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "core/audio/resample.h"
#include "test_signals.h"

namespace kivolt {
namespace {

TEST(Pcm16, ClipsScalesAndRoundsTiesToEven) {
  // 0x1.fff8p-2 * 32767 is 16382.5 exactly in float: a tie that rounds
  // down to the even neighbour; 0.5 * 32767 = 16383.5 rounds up.
  constexpr float kInf = std::numeric_limits<float>::infinity();
  const std::array<float, 12> samples = {
      0.0f, -0.0f, 1.0f, -1.0f, 2.5f, -7.0f, -kInf, 0x1.fff8p-2f,
      -0x1.fff8p-2f, 0.5f, 0x1.fff802p-2f, 1e-40f};
  const std::array<int16_t, 12> expected = {
      0, 0, 32767, -32767, 32767, -32767, -32767, 16382, -16382, 16384,
      16383, 0};
  std::array<int16_t, 12> out{};
  to_pcm16(samples, out);
  EXPECT_EQ(out, expected);
}

// Halvings are converted piece by piece; other rates after resampling whole.
TEST(Pcm16, OfAResampledSignalIsThatOfItsValues) {
  // Long enough for several of the pool's pieces, the last one short, and
  // loud enough to clip.
  std::vector<float> y = random_signal(2 * 300007 + 1, 7);
  for (float& v : y) v *= 1.5f;
  for (const auto& [from, to] : {std::pair{22050u, 11025u},
                                 std::pair{44100u, 11025u}}) {
    const std::vector<float> resampled = resample_finite(y, from, to).value();
    std::vector<int16_t> expected(resampled.size());
    to_pcm16(resampled, expected);
    EXPECT_EQ(resample_finite_to_pcm16(y, from, to).value(), expected)
        << from << " -> " << to;
  }
}

}  // namespace
}  // namespace kivolt
