#include "core/audio/pcm16.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace kivolt {
namespace {

TEST(Pcm16, ClipsScalesAndRoundsTiesToEven) {
  // 0x1.fff8p-2 * 32767 is 16382.5 exactly in float: a tie that rounds
  // down to the even neighbour; 0.5 * 32767 = 16383.5 rounds up.
  const std::array<float, 9> samples = {
      0.0f, 1.0f, -1.0f, 2.5f, -7.0f, 0x1.fff8p-2f, -0x1.fff8p-2f, 0.5f,
      0x1.fff802p-2f};
  const std::array<int16_t, 9> expected = {
      0, 32767, -32767, 32767, -32767, 16382, -16382, 16384, 16383};
  std::array<int16_t, 9> out{};
  to_pcm16(samples, out);
  EXPECT_EQ(out, expected);
}

}  // namespace
}  // namespace kivolt
