#include "core/audio/pcm16.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "core/audio/pcm16_stream.h"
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

// Blocks of any length give the PCM of the whole signal resampled, on the
// half-band path and the FFT one.
TEST(Pcm16Stream, GivesThePcmOfTheWholeSignalResampled) {
  // Loud enough to clip.
  std::vector<float> y = random_signal(300007, 7);
  for (float& v : y) v *= 1.5f;
  for (const auto& [from, to] : {std::pair{22050u, 11025u},
                                 std::pair{44100u, 11025u}}) {
    const std::vector<float> resampled = resample(y, from, to).value();
    std::vector<int16_t> expected(resampled.size());
    to_pcm16(resampled, expected);
    Pcm16Stream stream(from, to);
    for (size_t at = 0, block = 1; at < y.size(); at += block, block = block * 3 + 7) {
      stream.push(std::span(y).subspan(at, std::min(block, y.size() - at)));
    }
    EXPECT_EQ(std::move(stream).finish().value(), expected)
        << from << " -> " << to;
  }
}

}  // namespace
}  // namespace kivolt
