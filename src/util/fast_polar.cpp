#include "util/fast_polar.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "util/vector_versions.h"

namespace kivolt {
namespace {

// Elements computed at a time: only a block that holds a zero or a
// non-finite element is passed over again.
constexpr size_t kBlock = 256;

constexpr uint32_t kMagnitudeMask = 0x7fffffff;
constexpr uint32_t kInfinityBits = 0x7f800000;

constexpr double kPi = 3.14159265358979311600e+00;
constexpr double kHalfPi = 1.57079632679489655800e+00;
constexpr double kQuarterPi = 7.85398163397448279000e-01;
constexpr double kTanEighthPi = 4.14213562373095145475e-01;

// Taylor series of atan(u) / u - 1 in z = u^2, up to u^24: on
// |u| <= tan(pi/8) the first term left out, u^25 / 25, is below 1e-11 of u.
constexpr double kAtan[] = {-1.0 / 3,  1.0 / 5,  -1.0 / 7,  1.0 / 9,
                            -1.0 / 11, 1.0 / 13, -1.0 / 15, 1.0 / 17,
                            -1.0 / 19, 1.0 / 21, -1.0 / 23};

// Finite parts, not both zero.
bool is_regular(float x, float y) {
  const uint32_t re = std::bit_cast<uint32_t>(x) & kMagnitudeMask;
  const uint32_t im = std::bit_cast<uint32_t>(y) & kMagnitudeMask;
  return re < kInfinityBits && im < kInfinityBits && (re | im) != 0;
}

// The parts of z[i] (interleaved) in double. Returns whether any z[i] is
// not regular. A loop of its own: with the float loads in the loop of the
// series, the compiler finds no vector shape for it.
[[gnu::always_inline]] inline bool split(const float* z, size_t n, double* x,
                                         double* y) {
  uint32_t special = 0;  // a wider flag than bool lets the loop vectorise
  for (size_t i = 0; i < n; ++i) {
    special |= is_regular(z[2 * i], z[2 * i + 1]) ? 0 : 1;
    x[i] = z[2 * i];
    y[i] = z[2 * i + 1];
  }
  return special != 0;
}

// Magnitudes and angles of the regular x[i] + i y[i].
[[gnu::always_inline]] inline void evaluate(const double* x, const double* y,
                                            size_t n, float* magnitude,
                                            float* angle) {
  for (size_t i = 0; i < n; ++i) {
    magnitude[i] = static_cast<float>(std::sqrt(x[i] * x[i] + y[i] * y[i]));
    const double ax = std::fabs(x[i]);
    const double ay = std::fabs(y[i]);
    const bool steep = ay > ax;
    const double t = std::min(ax, ay) / std::max(ax, ay);
    // atan(t) = pi/4 + atan((t - 1) / (t + 1)) brings t near 1 below
    // tan(pi/8).
    const bool folded = t > kTanEighthPi;
    const double u = folded ? (t - 1.0) / (t + 1.0) : t;
    const double w = u * u;
    double series = kAtan[10];
    for (int k = 9; k >= 0; --k) series = kAtan[k] + w * series;
    const double a = (folded ? kQuarterPi : 0.0) + (u + (u * w) * series);
    const double first_octant = steep ? kHalfPi - a : a;
    const double half_plane = x[i] < 0.0 ? kPi - first_octant : first_octant;
    angle[i] = static_cast<float>(std::copysign(half_plane, y[i]));
  }
}

// magnitude[i] and angle[i] of the regular z[i] (n <= kBlock), from the
// interleaved parts of z; the others get unspecified values. Returns whether
// any z[i] is not regular.
KIVOLT_VECTOR_VERSIONS bool polar_block(const float* z, size_t n,
                                        float* magnitude, float* angle) {
  double x[kBlock];
  double y[kBlock];
  const bool special = split(z, n, x, y);
  evaluate(x, y, n, magnitude, angle);
  return special;
}

// Magnitudes of the n values of z (interleaved parts). Returns whether any
// part is not finite; those values get unspecified magnitudes.
KIVOLT_VECTOR_VERSIONS bool magnitude_run(const float* z, size_t n,
                                          float* magnitude) {
  uint32_t special = 0;  // a wider flag than bool lets the loop vectorise
  for (size_t i = 0; i < n; ++i) {
    const uint32_t re = std::bit_cast<uint32_t>(z[2 * i]) & kMagnitudeMask;
    const uint32_t im = std::bit_cast<uint32_t>(z[2 * i + 1]) & kMagnitudeMask;
    special |= re < kInfinityBits && im < kInfinityBits ? 0 : 1;
    const double x = z[2 * i];
    const double y = z[2 * i + 1];
    magnitude[i] = static_cast<float>(std::sqrt(x * x + y * y));
  }
  return special != 0;
}

}  // namespace

void fast_magnitude(std::span<const std::complex<float>> z,
                    std::span<float> magnitude) {
  if (magnitude_run(reinterpret_cast<const float*>(z.data()), z.size(),
                    magnitude.data())) {
    for (size_t i = 0; i < z.size(); ++i) {
      if (!std::isfinite(z[i].real()) || !std::isfinite(z[i].imag())) {
        magnitude[i] = std::hypot(z[i].real(), z[i].imag());
      }
    }
  }
}

void fast_polar(std::span<const std::complex<float>> z,
                std::span<float> magnitude, std::span<float> angle) {
  for (size_t first = 0; first < z.size(); first += kBlock) {
    const size_t n = std::min(kBlock, z.size() - first);
    const std::complex<float>* in = z.data() + first;
    float* m = magnitude.data() + first;
    float* a = angle.data() + first;
    if (polar_block(reinterpret_cast<const float*>(in), n, m, a)) {
      for (size_t i = 0; i < n; ++i) {
        if (!is_regular(in[i].real(), in[i].imag())) {
          m[i] = std::hypot(in[i].real(), in[i].imag());
          a[i] = std::atan2(in[i].imag(), in[i].real());
        }
      }
    }
  }
}

}  // namespace kivolt
