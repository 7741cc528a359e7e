/*
 * Checks ln_gamma at arguments pyin uses, and beta_inc against closed forms, including its values
 * at 0, below 0 and at 1.
 */
#include "core/pitch/beta.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kivolt {
namespace {

TEST(LnGamma, FactorialsOfTheArgumentsPyinPasses) {
  // Γ(2) = 1! = 1, so its log is 0.
  EXPECT_NEAR(ln_gamma(2.0f), 0.0f, 1e-5f);
  EXPECT_NEAR(ln_gamma(18.0f), std::lgamma(18.0), 1e-4f);
  EXPECT_NEAR(ln_gamma(20.0f), std::lgamma(20.0), 1e-4f);
}

TEST(BetaInc, ClosedFormsAndSymmetry) {
  EXPECT_EQ(beta_inc(0.0f, 2.0f, 18.0f), 0.0f);
  EXPECT_EQ(beta_inc(1.0f, 2.0f, 18.0f), 1.0f);
  // Below 0 the result clamps to 0.
  EXPECT_EQ(beta_inc(-1.0f, 2.0f, 18.0f), 0.0f);
  for (float x : {0.05f, 0.1f, 0.3f, 0.7f, 0.95f}) {
    // I_x(1, 1) is the uniform distribution's CDF, x itself.
    EXPECT_NEAR(beta_inc(x, 1.0f, 1.0f), x, 1e-5f);
    // I_x(2, 2) = 3x² − 2x³.
    EXPECT_NEAR(beta_inc(x, 2.0f, 2.0f), 3 * x * x - 2 * x * x * x, 1e-5f);
    // I_x(2, 18) = 1 − (1 − x)^18 (1 + 18x), the prior pyin uses.
    const double closed = 1.0 - std::pow(1.0 - x, 18.0) * (1.0 + 18.0 * x);
    EXPECT_NEAR(beta_inc(x, 2.0f, 18.0f), closed, 1e-5);
  }
}

}  // namespace
}  // namespace kivolt
