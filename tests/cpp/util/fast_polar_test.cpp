#include "util/fast_polar.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <random>
#include <vector>

#include "test_floats.h"

namespace kivolt {
namespace {

// Regular values: magnitudes are hypotf's bit for bit, angles within one
// unit in the last place of atan2f's.
TEST(FastPolar, RegularValuesMatchLibm) {
  std::vector<std::complex<float>> z;
  std::mt19937 rng(11);
  std::normal_distribution<float> normal;
  for (int i = 0; i < 20000; ++i) z.emplace_back(normal(rng), normal(rng));
  // Every octant boundary and the fold at tan(pi/8), approached closely;
  // parts of very different sizes, subnormals and one zero part.
  for (float t = 0.0f; t < 6.2832f; t += 1e-4f) {
    z.emplace_back(std::cos(t), std::sin(t));
  }
  for (float r = 0.41420f; r < 0.41423f; r = std::nextafter(r, 1.0f)) {
    z.emplace_back(1.0f, r);
    z.emplace_back(-r, -1.0f);
  }
  for (float v : {1e-40f, -3e-42f, 1e30f, -2e-30f, 0.0f, -0.0f}) {
    z.emplace_back(v, 1.5f);
    z.emplace_back(-1.5f, v);
    z.emplace_back(3e38f, v);
  }
  std::vector<float> magnitude(z.size());
  std::vector<float> angle(z.size());
  fast_polar(z, magnitude, angle);
  for (size_t i = 0; i < z.size(); ++i) {
    const float x = z[i].real(), y = z[i].imag();
    ASSERT_EQ(std::bit_cast<uint32_t>(magnitude[i]),
              std::bit_cast<uint32_t>(std::hypot(x, y)))
        << x << ", " << y;
    ASSERT_LE(ulps_apart(angle[i], std::atan2(y, x)), 1) << x << ", " << y;
  }
}

TEST(FastPolar, ZerosAndNonFiniteValuesTakeLibmValues) {
  const std::vector<float> parts = {0.0f, -0.0f, kInf, -kInf, kNaN, 2.0f};
  std::vector<std::complex<float>> z;
  for (float x : parts) {
    for (float y : parts) z.emplace_back(x, y);
  }
  std::vector<float> magnitude(z.size());
  std::vector<float> angle(z.size());
  fast_polar(z, magnitude, angle);
  for (size_t i = 0; i < z.size(); ++i) {
    const float x = z[i].real(), y = z[i].imag();
    const float m = std::hypot(x, y), a = std::atan2(y, x);
    EXPECT_TRUE(std::bit_cast<uint32_t>(magnitude[i]) == std::bit_cast<uint32_t>(m) ||
                (std::isnan(magnitude[i]) && std::isnan(m)))
        << x << ", " << y;
    EXPECT_TRUE(std::bit_cast<uint32_t>(angle[i]) == std::bit_cast<uint32_t>(a) ||
                (std::isnan(angle[i]) && std::isnan(a)))
        << x << ", " << y;
  }
}

// Magnitudes alone: hypotf's bits for random values, parts of very different
// sizes, subnormals, zeros and non-finite parts mixed into one run.
TEST(FastMagnitude, IsHypotfBitForBit) {
  std::vector<std::complex<float>> z;
  std::mt19937 rng(12);
  std::normal_distribution<float> normal;
  for (int i = 0; i < 20000; ++i) z.emplace_back(normal(rng), normal(rng));
  const std::vector<float> parts = {0.0f,  -0.0f, kInf,  -kInf, kNaN,
                                    2.0f,  1e-40f, -3e-42f, 3e38f, -1e-30f};
  for (float x : parts) {
    for (float y : parts) z.emplace_back(x, y);
  }
  std::vector<float> magnitude(z.size());
  fast_magnitude(z, magnitude);
  for (size_t i = 0; i < z.size(); ++i) {
    const float x = z[i].real(), y = z[i].imag();
    ASSERT_EQ(std::bit_cast<uint32_t>(magnitude[i]),
              std::bit_cast<uint32_t>(std::hypot(x, y)))
        << x << ", " << y;
  }
}

}  // namespace
}  // namespace kivolt
