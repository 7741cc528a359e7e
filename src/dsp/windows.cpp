/*
 * Builds analysis windows as float vectors. get_window dispatches on the WindowSpec variant. A
 * plain name is lower-cased and looked up among generators with fixed coefficients or parameters.
 * A parameterised name goes to tukey, kaiser or gaussian with the caller's value. Explicit
 * coefficients are returned after a length check. Apart from the constant windows, the generators
 * fill their vectors through generate, which evaluates a shape lambda at each sample index.
 */
#include "dsp/windows.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "util/ascii.h"
#include "util/constants.h"

namespace kivolt {
namespace {

// Hann and Hamming are two-term cosine sums and Blackman a three-term one; general_cosine
// subtracts the odd terms, so Hann is 0.5 − 0.5 cos(2πi/d).
constexpr std::array<float, 2> kHannCoefficients = {0.5f, 0.5f};
constexpr std::array<float, 2> kHammingCoefficients = {0.54f, 0.46f};
constexpr std::array<float, 3> kBlackmanCoefficients = {0.42f, 0.5f, 0.08f};

// Parameters of the named forms of the parameterised windows.
constexpr float kDefaultTukeyAlpha = 0.5f;
constexpr float kDefaultKaiserBeta = 14.0f;
constexpr float kDefaultGaussianWidth = 0.4f;

// The I0 power series stops once a term no longer changes a float32 sum.
constexpr int kBesselMaxTerms = 49;
constexpr float kBesselRelativeTolerance = 1e-16f;

// Generates w_i = shape(i) for i < n; n = 1 gives [1] for every shape.
template <class Shape>
std::vector<float> generate(size_t n, Shape shape) {
  // The check runs before any shape is evaluated, so n = 0 gives an empty vector and a shape that
  // divides by n − 1 is never called with n = 1.
  if (n == 1) return {1.0f};
  std::vector<float> w(n);
  for (size_t i = 0; i < n; ++i) w[i] = shape(static_cast<float>(i));
  return w;
}

// This is the periodic form, dividing by n: the value at i = 0 is 0 and the peak of 1 sits at i =
// n/2, so n = 4 gives 0, 0.5, 1, 0.5.
std::vector<float> triangle(size_t n) {
  float fn = static_cast<float>(n);
  return generate(n, [fn](float i) {
    float v = i / fn;
    return v <= 0.5f ? 2.0f * v : 2.0f - 2.0f * v;
  });
}

// I0(z) from z/2: sum_k ((z/2)^k / k!)^2.
float bessel_i0(float half_z) {
  float sum = 1.0f;
  float term = 1.0f;
  // Each term is the previous one times (half_z/k)^2, so no factorial or power is formed; with
  // half_z = 7 (beta 14) the terms grow until k = 7 and then shrink.
  for (int k = 1; k <= kBesselMaxTerms; ++k) {
    float ratio = half_z / static_cast<float>(k);
    term *= ratio * ratio;
    sum += term;
    if (term < sum * kBesselRelativeTolerance) break;
  }
  return sum;
}

// Names are compared after ASCII lower-casing, so "Hann" and "HANN" match. The cosine windows are
// built in their periodic form. The error message quotes the name as the caller gave it.
Result<std::vector<float>> named_window(const std::string& name, size_t n) {
  std::string key = ascii_lower(name);
  if (key == "hann" || key == "hanning") {
    return general_cosine(n, kHannCoefficients, true);
  }
  if (key == "hamming") return general_cosine(n, kHammingCoefficients, true);
  if (key == "blackman") return general_cosine(n, kBlackmanCoefficients, true);
  if (key == "ones" || key == "boxcar" || key == "rectangular") {
    return std::vector<float>(n, 1.0f);
  }
  if (key == "triang" || key == "triangular" || key == "bartlett") {
    return triangle(n);
  }
  if (key == "tukey") return tukey(n, kDefaultTukeyAlpha);
  if (key == "kaiser") return kaiser(n, kDefaultKaiserBeta);
  if (key == "gaussian") return gaussian(n, kDefaultGaussianWidth);
  return KivoltError::invalid_parameter(
      "window", "unknown window function: '" + name + "'");
}

// Only the three parameterised shapes are known here, so any other name, including "hann", gives
// an InvalidParameter error.
Result<std::vector<float>> parameterized_window(const std::string& name,
                                                float parameter, size_t n) {
  std::string key = ascii_lower(name);
  if (key == "tukey") return tukey(n, parameter);
  if (key == "kaiser") return kaiser(n, parameter);
  if (key == "gaussian") return gaussian(n, parameter);
  return KivoltError::invalid_parameter(
      "window", "unknown parameterized window: '" + name + "'");
}

}  // namespace

Result<std::vector<float>> get_window(const WindowSpec& spec, size_t n) {
  if (const auto* named = std::get_if<NamedWindow>(&spec)) {
    return named_window(named->name, n);
  }
  if (const auto* param = std::get_if<ParameterizedWindow>(&spec)) {
    return parameterized_window(param->name, param->parameter, n);
  }
  // With the other two alternatives ruled out, the spec holds an ExplicitWindow.
  const auto& coefficients = std::get<ExplicitWindow>(spec).coefficients;
  if (coefficients.size() != n) {
    return KivoltError::shape_mismatch(std::to_string(n),
                                       std::to_string(coefficients.size()));
  }
  return coefficients;
}

std::vector<float> general_cosine(size_t n, std::span<const float> coefficients,
                                  bool periodic) {
  // Periodic divides by n and symmetric by n − 1. For n = 4, a periodic Hann is 0, 0.5, 1, 0.5,
  // while the symmetric one ends on 0 at both ends.
  float d = static_cast<float>(periodic ? n : n - 1);
  return generate(n, [&](float i) {
    float w = 0.0f;
    for (size_t k = 0; k < coefficients.size(); ++k) {
      float angle = (kTwoPi * static_cast<float>(k) * i) / d;
      float term = coefficients[k] * std::cos(angle);
      // Even k adds and odd k subtracts, which gives the alternating signs of the cosine-sum form.
      w = k % 2 == 0 ? w + term : w - term;
    }
    return w;
  });
}

std::vector<float> kaiser(size_t n, float beta) {
  float fn = static_cast<float>(n);
  // I0(beta) is computed once and divides every sample, so the centre (d = 0) is 1 and the first
  // sample (d = −1, sqrt term 0) is 1 / I0(beta).
  float denominator = bessel_i0(beta * 0.5f);
  return generate(n, [&](float i) {
    float d = (2.0f * i) / fn - 1.0f;
    float half_z = std::sqrt(1.0f - d * d) * beta * 0.5f;
    return bessel_i0(half_z) / denominator;
  });
}

std::vector<float> tukey(size_t n, float alpha) {
  // Alpha outside [0, 1] is clamped. At 0 the window is all ones, which also keeps the divisions
  // by alpha below from running with zero.
  alpha = std::clamp(alpha, 0.0f, 1.0f);
  if (alpha == 0.0f) return std::vector<float>(n, 1.0f);
  float fn = static_cast<float>(n);
  return generate(n, [&](float i) {
    float e = i / fn;
    // e steps over [0, 1) by 1/n. The first alpha/2 rises as a half cosine from 0, the middle is
    // flat, and the tail falls as the mirror image; n = 4 with alpha 0.5 gives 0, 1, 1, 1.
    if (e < alpha / 2.0f) return 0.5f * (1.0f - std::cos(kTwoPi * e / alpha));
    if (e <= 1.0f - alpha / 2.0f) return 1.0f;
    return 0.5f * (1.0f - std::cos(kTwoPi * (1.0f - e) / alpha));
  });
}

std::vector<float> gaussian(size_t n, float width) {
  float centre = static_cast<float>(n) * 0.5f;
  // The spread is width times half the length: with width 0.4 and n = 10, the standard deviation
  // is 2 samples around sample 5.
  float spread = width * centre;
  return generate(n, [&](float i) {
    float x = (i - centre) / spread;
    return std::exp(-0.5f * (x * x));
  });
}

}  // namespace kivolt
