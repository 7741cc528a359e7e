/*
 * Tests ResampleStream against resample on whole signals. Each signal is pushed in random-length
 * blocks and then finished, and the result must equal the one-shot output exactly for the copy,
 * half-band and FFT rate pairs. The half-band path is also checked at the signal's edges and
 * against a direct formula. The tests further check that a non-finite sample is reported by its
 * index in the whole signal, and that a bad rate is reported by finish.
 */
#include "core/audio/resample_stream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "core/audio/resample.h"

namespace kivolt {
namespace {

// Normal noise with standard deviation 0.3, reproducible for a given seed.
std::vector<float> noise(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<float> d(0.0f, 0.3f);
  std::vector<float> y(n);
  for (float& v : y) v = d(rng);
  return y;
}

// `y` pushed in blocks of random lengths (empty ones and single samples
// included), from 0 up to `longest` samples.
Result<std::vector<float>> streamed(const std::vector<float>& y,
                                    uint32_t in_rate, uint32_t out_rate,
                                    size_t longest, uint32_t seed) {
  std::mt19937 rng(seed);
  ResampleStream stream(in_rate, out_rate);
  std::vector<float> out;
  for (size_t pos = 0; pos < y.size();) {
    // rng() % (longest + 1) lies in 0..longest, so empty pushes happen, and the last block is
    // clipped to what is left.
    const size_t n = std::min<size_t>(rng() % (longest + 1), y.size() - pos);
    stream.push(std::span(y).subspan(pos, n), out);
    pos += n;
  }
  // finish flushes the buffered tail into out; KV_TRY returns its error from this function.
  KV_TRY(stream.finish(out));
  return out;
}

struct RatePair {
  uint32_t in, out;
};
// Copy, half-band and FFT paths; FFT chunks of 1024 -> 470, 1280 -> 588 and
// 160 -> 441 samples.
constexpr RatePair kPairs[] = {{44100, 44100}, {44100, 22050}, {48000, 22050},
                               {96000, 44100}, {8000, 22050}};

TEST(ResampleStream, AnySplitGivesTheWholeSignalResult) {
  for (const RatePair& p : kPairs) {
    // 40000 samples give the pool parts of many FFT chunks each.
    for (size_t n : {size_t{0}, size_t{1}, size_t{31}, size_t{5000},
                     size_t{40000}}) {
      // Using the length as the seed gives each length its own signal, reproducibly.
      const std::vector<float> y = noise(n, static_cast<uint32_t>(n));
      const Result<std::vector<float>> whole = resample(y, p.in, p.out);
      ASSERT_TRUE(whole.ok());
      for (size_t longest : {size_t{1}, size_t{40}, size_t{3000}}) {
        const Result<std::vector<float>> split =
            streamed(y, p.in, p.out, longest, static_cast<uint32_t>(longest));
        ASSERT_TRUE(split.ok());
        // Bit for bit, not merely close.
        EXPECT_EQ(split.value(), whole.value())
            << p.in << " -> " << p.out << ", n " << n << ", blocks <= "
            << longest;
      }
    }
  }
}

TEST(ResampleStream, HalfBandMatchesItsFilterAtTheEdges) {
  // A constant 1: the first output sums the centre and the positive-offset
  // weights only, the interior ones every weight.
  const std::vector<float> ones(200, 1.0f);
  // 200 ones pushed in blocks of at most 7 samples; halving gives 100 outputs.
  const Result<std::vector<float>> r = streamed(ones, 44100, 22050, 7, 3);
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(r.value().size(), 100u);
  const float positive = 0.50080824f + 0.3156196f - 0.09693834f +
                         0.049098965f - 0.026785038f + 0.014093889f -
                         0.006730092f + 0.0029373325f - 0.0017003973f;
  EXPECT_NEAR(r.value()[0], positive, 1e-6f);
  // Output 50 centres on x[100], far from both ends, so every weight is added in and the weights
  // sum to about 1.
  EXPECT_NEAR(r.value()[50], 1.0f, 1e-6f);
}

// The plain half-band formula: output k = w0 x[2k] + sum over t of
// w_t (x[2k - 2t - 1] + x[2k + 2t + 1]), zeros outside the signal, added in
// that order.
std::vector<float> plain_half_band(const std::vector<float>& x) {
  constexpr float w0 = 0.50080824f;
  constexpr float w[] = {0.3156196f,   -0.09693834f,  0.049098965f,
                         -0.026785038f, 0.014093889f, -0.006730092f,
                         0.0029373325f, -0.0017003973f};
  // Reads outside the signal give 0, which is the zero padding the streamed filter must match.
  const auto at = [&](ptrdiff_t i) {
    return i < 0 || i >= static_cast<ptrdiff_t>(x.size()) ? 0.0f
                                                           : x[static_cast<size_t>(i)];
  };
  // floor(n / 2) outputs; for example, 33 inputs give 16.
  std::vector<float> out(x.size() / 2);
  for (size_t k = 0; k < out.size(); ++k) {
    const auto c = static_cast<ptrdiff_t>(2 * k);
    // Float addition is not associative, so this fixed order (centre first, then t = 0..7) is what
    // makes an exact comparison meaningful.
    float acc = w0 * at(c);
    for (ptrdiff_t t = 0; t < 8; ++t) {
      acc += w[t] * (at(c - 2 * t - 1) + at(c + 2 * t + 1));
    }
    out[k] = acc;
  }
  return out;
}

TEST(ResampleStream, HalfBandIsItsFormulaBitForBit) {
  // Lengths 2 and 30 are even; 33 and 40001 leave one sample without an output.
  for (size_t n : {size_t{2}, size_t{30}, size_t{33}, size_t{40001}}) {
    const std::vector<float> y = noise(n, static_cast<uint32_t>(n) + 5);
    const std::vector<float> expected = plain_half_band(y);
    // Block lengths 1, 2 and 3 split the input sample pairs at every phase.
    for (size_t longest : {size_t{1}, size_t{2}, size_t{3}, size_t{37}, size_t{20000}}) {
      const Result<std::vector<float>> r =
          streamed(y, 44100, 22050, longest, static_cast<uint32_t>(longest));
      ASSERT_TRUE(r.ok());
      EXPECT_EQ(r.value(), expected) << "n " << n << ", blocks <= " << longest;
    }
  }
}

TEST(ResampleStream, NonFiniteSampleIsNamedByItsIndexInTheWholeSignal) {
  // kPairs[1] is the half-band pair and kPairs[2] an FFT pair.
  for (const RatePair& p : {kPairs[1], kPairs[2]}) {
    std::vector<float> y = noise(3000, 1);
    // Two bad samples in different blocks of at most 500; only the first, at 2345, must be named,
    // by its index in the whole signal rather than within its block.
    y[2345] = std::numeric_limits<float>::quiet_NaN();
    y[2500] = std::numeric_limits<float>::infinity();
    const Result<std::vector<float>> r = streamed(y, p.in, p.out, 500, 9);
    ASSERT_TRUE(r.is_error());
    EXPECT_EQ(r.error().kind(), ErrorKind::kInvalidAudio);
    EXPECT_NE(r.error().message().find("signal sample at index 2345 is not finite"),
              std::string::npos)
        << r.error().message();
  }
}

TEST(ResampleStream, ConstructionFailureComesFromFinish) {
  // An input rate of 0 cannot be set up, yet push takes the samples without complaint; the error,
  // of kind kFft, only appears from finish.
  ResampleStream stream(0, 22050);
  std::vector<float> out;
  stream.push(noise(10, 2), out);
  const Status s = stream.finish(out);
  ASSERT_TRUE(s.is_error());
  EXPECT_EQ(s.error().kind(), ErrorKind::kFft);
}

}  // namespace
}  // namespace kivolt
