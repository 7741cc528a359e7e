// The regularised incomplete beta function and the log-gamma function it
// needs, in float32: pyin weighs its voicing thresholds by a Beta
// distribution's mass between them.
//
// Thread safety: pure functions.
#pragma once

namespace kivolt {

// ln Γ(x) by the Lanczos approximation (g = 7, nine coefficients); accurate
// to float32 for the small arguments pyin passes (2, 18, 20).
float ln_gamma(float x);

// I_x(a, b): 0 for x <= 0, 1 for x >= 1, otherwise by the continued fraction
// of the incomplete beta function (modified Lentz), through the symmetry
// I_x(a, b) = 1 − I_{1−x}(b, a) beyond the mean-like point (a + 1)/(a + b + 2),
// where the fraction converges slowly.
float beta_inc(float x, float a, float b);

}  // namespace kivolt
