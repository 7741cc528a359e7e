#include "perceptual/r128/k_weighting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace kivolt {
namespace {

// Each channel filtered whole from rest, sample by sample, as the standard
// writes the cascade: the weighted energy of each step.
std::vector<double> serial_step_energies(const std::vector<float>& frames,
                                         const std::vector<double>& weights,
                                         uint32_t rate, size_t step) {
  const KWeightingDesign d = k_weighting_design(rate);
  const size_t channels = weights.size();
  const size_t steps = frames.size() / channels / step;
  std::vector<double> out(steps, 0.0);
  for (size_t c = 0; c < channels; ++c) {
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0, z1 = 0, z2 = 0;
    for (size_t i = 0; i < steps * step; ++i) {
      const double x = frames[i * channels + c];
      const BiquadDesign& s = d.shelf;
      const double y = s.b0 * x + s.b1 * x1 + s.b2 * x2 - s.a1 * y1 - s.a2 * y2;
      const BiquadDesign& h = d.high_pass;
      const double z = (y - 2.0 * y1 + y2) - h.a1 * z1 - h.a2 * z2;
      x2 = x1, x1 = x, y2 = y1, y1 = y, z2 = z1, z1 = z;
      out[i / step] += weights[c] * z * z;
    }
  }
  return out;
}

// Segments filtered side by side from rest after their warm-up give each
// step the energy of the whole stream filtered at once, for mono, stereo
// and six channels (more channels than a round's lanes leave for a second
// segment), with a last segment shorter than the others.
TEST(R128KWeighting, SegmentsSideBySideAreTheStreamFilteredWhole) {
  constexpr uint32_t rate = 8000;
  constexpr size_t step = 800;
  constexpr size_t segment_steps = 7;
  std::mt19937 rng(8);
  std::uniform_real_distribution<float> d(-0.5f, 0.5f);
  for (const std::vector<double>& weights :
       {std::vector<double>{1.0}, std::vector<double>{1.0, 0.5},
        std::vector<double>{1.0, 1.0, 1.0, 0.0, 1.41, 1.41}}) {
    const size_t channels = weights.size();
    const KWeighting filter(rate, weights);
    const size_t warmup = filter.warmup_frames();
    const size_t steps = 5 * segment_steps + 3;
    std::vector<float> stream(steps * step * channels);
    for (float& v : stream) v = d(rng);
    // Silence before the stream is the filters' rest; the last segment
    // reads silence past the end.
    std::vector<float> frames(warmup * channels, 0.0f);
    frames.insert(frames.end(), stream.begin(), stream.end());
    frames.resize((warmup + 6 * segment_steps * step) * channels, 0.0f);
    std::vector<KWeightedSegment> segments;
    for (size_t i = 0; i < 6; ++i) {
      segments.push_back({warmup + i * segment_steps * step,
                          i == 5 ? size_t{3} : segment_steps});
    }
    std::vector<double> energies;
    filter.segment_energies(frames, segments, step, energies);
    const std::vector<double> expected =
        serial_step_energies(stream, weights, rate, step);
    ASSERT_EQ(energies.size(), expected.size());
    for (size_t t = 0; t < expected.size(); ++t) {
      EXPECT_NEAR(energies[t], expected[t], 1e-9 * expected[t])
          << channels << " channels, step " << t;
    }
  }
}

}  // namespace
}  // namespace kivolt
