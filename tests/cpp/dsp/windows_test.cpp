/*
 * Tests window generation: name lookup, the formula behind each named window, parameter defaults
 * and limits, and error reporting. Most tests go through get_window, which takes one of three spec
 * kinds (named, parameterized or explicit) and returns a Result. Others call tukey, gaussian and
 * general_cosine directly so they can check them against edge parameters.
 */
#include "dsp/windows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace kivolt {
namespace {

// Records a failure but still returns, handing back an empty vector on error so the caller's size
// check fails instead of value() being read from an error.
std::vector<float> window_or_die(const WindowSpec& spec, size_t n) {
  Result<std::vector<float>> w = get_window(spec, n);
  EXPECT_TRUE(w.ok());
  return w.ok() ? w.value() : std::vector<float>{};
}

void expect_near(const std::vector<float>& got, const std::vector<double>& want,
                 double tolerance) {
  // ASSERT_EQ only leaves this helper, so a size mismatch skips the element loop without indexing
  // past the shorter vector.
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_NEAR(got[i], want[i], tolerance) << "index " << i;
  }
}

TEST(Windows, SmallNamedWindows) {
  struct Case {
    WindowSpec spec;
    size_t n;
    std::vector<double> expected;
  };
  // Names match regardless of case, and aliases share one window (hanning, triang/Bartlett,
  // boxcar/rectangular). Every window of length 1 is {1}, and length 0 is empty. The four-point
  // rows are periodic: Hamming at i=0 is 0.54-0.46=0.08, and Blackman at i=1 is
  // 0.42-0.5·cos(π/2)+0.08·cos(π)=0.34.
  const Case kCases[] = {
      {NamedWindow{"HANN"}, 4, {0, 0.5, 1, 0.5}},
      {NamedWindow{"hann"}, 1, {1}},
      {NamedWindow{"hanning"}, 0, {}},
      {NamedWindow{"triang"}, 4, {0, 0.5, 1, 0.5}},
      {NamedWindow{"Bartlett"}, 1, {1}},
      {NamedWindow{"boxcar"}, 3, {1, 1, 1}},
      {NamedWindow{"rectangular"}, 2, {1, 1}},
      {NamedWindow{"kaiser"}, 1, {1}},
      {NamedWindow{"gaussian"}, 1, {1}},
      {NamedWindow{"tukey"}, 1, {1}},
      {NamedWindow{"hamming"}, 4, {0.08, 0.54, 1.0, 0.54}},
      {NamedWindow{"blackman"}, 4, {0.0, 0.34, 1.0, 0.34}},
      {ExplicitWindow{{0.25f, 0.5f}}, 2, {0.25, 0.5}},
  };
  for (const Case& c : kCases) {
    expect_near(window_or_die(c.spec, c.n), c.expected, 1e-7);
  }
}

TEST(Windows, CosineWindowsMatchTheirFormula) {
  struct Case {
    const char* name;
    std::vector<double> a;
  };
  const Case kCases[] = {
      {"hann", {0.5, 0.5}},
      {"hamming", {0.54, 0.46}},
      {"blackman", {0.42, 0.5, 0.08}},
  };
  constexpr size_t kN = 2048;
  for (const Case& c : kCases) {
    std::vector<double> expected(kN);
    for (size_t i = 0; i < kN; ++i) {
      // Divides by kN rather than kN-1 because named windows are periodic, so the last sample
      // stops one step short of zero.
      double phase = 2.0 * std::numbers::pi * double(i) / kN;
      expected[i] = c.a[0] - c.a[1] * std::cos(phase);
      if (c.a.size() > 2) expected[i] += c.a[2] * std::cos(2.0 * phase);
    }
    SCOPED_TRACE(c.name);
    expect_near(window_or_die(NamedWindow{c.name}, kN), expected, 2e-6);
  }
}

TEST(Windows, SymmetricCosineEndsAtZero) {
  const float kHann[] = {0.5f, 0.5f};
  // With the final flag false the phase step is 2π/(n-1), so for n=5 the window reaches zero again
  // at i=4, and i=1 gives 0.5-0.5·cos(π/2)=0.5.
  expect_near(general_cosine(5, kHann, false), {0, 0.5, 1, 0.5, 0}, 1e-7);
}

TEST(Windows, KaiserMatchesBesselRatio) {
  // I0(14 sqrt(1 - d^2)) / I0(14), d = 2i/16 - 1, from a double-precision
  // Bessel function.
  std::vector<float> w = window_or_die(NamedWindow{"kaiser"}, 16);
  ASSERT_EQ(w.size(), 16u);
  // The centre i=8 gives d=0 and a value of 1. Samples 1 and 15 both lie 7 steps from it, so they
  // match. The tolerance is relative because the end values are tiny.
  const std::pair<size_t, double> kPinned[] = {
      {0, 7.726866835270368e-06},
      {1, 0.001060771972828573},
      {4, 0.16493218754795194},
      {7, 0.8996115577480607},
      {8, 1.0},
      {15, 0.001060771972828573},
  };
  for (auto [i, value] : kPinned) EXPECT_NEAR(w[i], value, value * 1e-5) << i;
}

TEST(Windows, ParameterizedWindowsTakeTheirParameter) {
  // Exact equality pins the unparameterized defaults (Kaiser beta 14, Tukey 0.5, Gaussian 0.4) and
  // shows parameterized names also ignore case.
  EXPECT_EQ(window_or_die(ParameterizedWindow{"Kaiser", 14.0f}, 64),
            window_or_die(NamedWindow{"kaiser"}, 64));
  EXPECT_EQ(window_or_die(ParameterizedWindow{"tukey", 0.5f}, 64),
            window_or_die(NamedWindow{"tukey"}, 64));
  EXPECT_EQ(window_or_die(ParameterizedWindow{"GAUSSIAN", 0.4f}, 64),
            window_or_die(NamedWindow{"gaussian"}, 64));
  EXPECT_NE(window_or_die(ParameterizedWindow{"kaiser", 5.0f}, 64),
            window_or_die(NamedWindow{"kaiser"}, 64));
}

TEST(Windows, TukeyLimits) {
  std::vector<float> ones(32, 1.0f);
  // Alpha is clamped to [0, 1], so zero or negative gives all ones and anything above 1 acts as 1.
  EXPECT_EQ(tukey(32, 0.0f), ones);
  EXPECT_EQ(tukey(32, -3.0f), ones);
  EXPECT_EQ(tukey(32, 7.0f), tukey(32, 1.0f));
  // alpha = 1 is the periodic Hann window.
  std::vector<float> hann = window_or_die(NamedWindow{"hann"}, 32);
  std::vector<float> full = tukey(32, 1.0f);
  for (size_t i = 0; i < 32; ++i) EXPECT_NEAR(full[i], hann[i], 1e-6) << i;
  // alpha = 0.5: flat over the middle half, tapering over a quarter each side.
  std::vector<float> half = tukey(32, 0.5f);
  // For n=32 the taper spans alpha·n/2=8 samples, so index 4 is halfway up and index 28 mirrors
  // it.
  EXPECT_EQ(half[0], 0.0f);
  EXPECT_NEAR(half[4], 0.5f, 1e-6);
  for (size_t i = 8; i <= 24; ++i) EXPECT_EQ(half[i], 1.0f) << i;
  EXPECT_NEAR(half[28], 0.5f, 1e-6);
}

TEST(Windows, GaussianIsCentredAtHalfLength) {
  std::vector<float> w = gaussian(20, 0.4f);
  // The centre is n/2=10 rather than (n-1)/2, so w[0] has no mirror partner and only k=1..9 are
  // paired.
  EXPECT_EQ(w[10], 1.0f);
  for (size_t k = 1; k < 10; ++k) EXPECT_EQ(w[10 - k], w[10 + k]) << k;
  // One standard deviation (0.4 * 10 samples) from the centre.
  EXPECT_NEAR(w[14], std::exp(-0.5), 1e-6);
}

TEST(Windows, Errors) {
  struct Case {
    WindowSpec spec;
    size_t n;
    const char* message;
  };
  // The message keeps the caller's original spelling. Parameterized specs accept only windows that
  // take a parameter, so Hann is rejected there. An explicit window must match n exactly.
  const Case kCases[] = {
      {NamedWindow{"hann2"}, 8,
       "Invalid parameter `window`: unknown window function: 'hann2'"},
      {NamedWindow{"HaNN2"}, 8,
       "Invalid parameter `window`: unknown window function: 'HaNN2'"},
      {ParameterizedWindow{"Hann", 1.0f}, 8,
       "Invalid parameter `window`: unknown parameterized window: 'Hann'"},
      {ExplicitWindow{std::vector<float>(1024, 1.0f)}, 2048,
       "Shape mismatch: expected 2048, got 1024"},
  };
  for (const Case& c : kCases) {
    Result<std::vector<float>> w = get_window(c.spec, c.n);
    ASSERT_TRUE(w.is_error()) << c.message;
    EXPECT_EQ(w.error().message(), c.message);
  }
  EXPECT_EQ(get_window(NamedWindow{"hann2"}, 8).error().param(), "window");
}

}  // namespace
}  // namespace kivolt
