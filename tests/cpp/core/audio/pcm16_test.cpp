#include "core/audio/pcm16.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>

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

}  // namespace
}  // namespace kivolt
