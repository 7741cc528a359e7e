#include "core/pitch/beta.h"

#include <cmath>

namespace kivolt {
namespace {

constexpr float kLanczosG = 7.0f;
constexpr float kLanczos[] = {1.0f,         676.5203857f,  -1259.1391602f,
                              771.3234253f, -176.6150360f, 12.5073433f,
                              -0.1385711f,  9.9843692e-6f, 1.5056327e-7f};
constexpr float kHalfLnTwoPi = 0.9189385f;

// Lentz's method replaces a vanishing denominator by this floor.
constexpr float kTiny = 1e-30f;
constexpr int kMaxRounds = 200;
constexpr double kConvergence = 1e-12;

float floored(float v) { return std::fabs(v) < kTiny ? kTiny : v; }

// The continued fraction of I_x(a, b) (Numerical Recipes' betacf form),
// one round being its even and its odd term.
float beta_fraction(float x, float a, float b) {
  const float qab = a + b;
  const float qap = a + 1.0f;
  const float qam = a - 1.0f;
  float c = 1.0f;
  float d = 1.0f / floored(1.0f - qab * x / qap);
  float h = d;
  for (int m = 1; m <= kMaxRounds; ++m) {
    const float fm = static_cast<float>(m);
    const float m2 = 2.0f * fm;
    float aa = fm * (b - fm) * x / ((qam + m2) * (a + m2));
    d = 1.0f / floored(1.0f + aa * d);
    c = floored(1.0f + aa / c);
    const float even = d * c;
    h *= even;
    aa = -(a + fm) * (qab + fm) * x / ((a + m2) * (qap + m2));
    d = 1.0f / floored(1.0f + aa * d);
    c = floored(1.0f + aa / c);
    const float odd = d * c;
    h *= odd;
    if (std::fabs(static_cast<double>(even * odd) - 1.0) < kConvergence) break;
  }
  return h;
}

// I_x(a, b) straight from the fraction, for x on the fast side of the
// symmetry point.
float beta_by_fraction(float x, float a, float b) {
  const float ln_beta = ln_gamma(a) + ln_gamma(b) - ln_gamma(a + b);
  const float front =
      std::exp(a * std::log(x) + b * std::log(1.0f - x) - ln_beta);
  return front * beta_fraction(x, a, b) / a;
}

}  // namespace

float ln_gamma(float x) {
  const float z = x - 1.0f;
  float sum = kLanczos[0];
  for (int k = 1; k <= 8; ++k) sum += kLanczos[k] / (z + static_cast<float>(k));
  const float t = z + kLanczosG + 0.5f;
  return kHalfLnTwoPi + (z + 0.5f) * std::log(t) - t + std::log(sum);
}

float beta_inc(float x, float a, float b) {
  if (x <= 0.0f) return 0.0f;
  if (x >= 1.0f) return 1.0f;
  if (x > (a + 1.0f) / (a + b + 2.0f)) {
    return 1.0f - beta_by_fraction(1.0f - x, b, a);
  }
  return beta_by_fraction(x, a, b);
}

}  // namespace kivolt
