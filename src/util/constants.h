// Mathematical constants shared by every module, so each is written once.
#pragma once

#include <numbers>

namespace kivolt {

// π rounded to float32 (3.1415927f) and to double.
inline constexpr float kPi = std::numbers::pi_v<float>;
inline constexpr double kPiDouble = std::numbers::pi;
// 2π, exact from π (doubling only moves the exponent).
inline constexpr float kTwoPi = 2.0f * kPi;
inline constexpr double kTwoPiDouble = 2.0 * kPiDouble;

}  // namespace kivolt
