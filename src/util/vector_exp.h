// exp in float arithmetic, written for loops that vectorise: no table, no
// branch and no call, so that a loop calling it runs 8 or 16 values at a
// time. Within two units in the last place of expf over float's range;
// results below it are 0 (or subnormal), above it +infinity, and a NaN
// stays NaN.
//
// The reduction x = n ln 2 + r takes ln 2 in two parts (the first exact in
// few bits, so n times it is exact) and e^r, |r| <= ln 2 / 2, is a degree-7
// polynomial; 2^n is applied in two halves so that both stay normal floats.
//
// Compile callers without fused multiply-adds (-ffp-contract=off) for the
// same value on every processor.
//
// Thread safety: pure function.
#pragma once

#include <bit>
#include <cstdint>

namespace kivolt {

[[gnu::always_inline]] inline float vector_exp(float x) {
  constexpr float kLog2E = 1.44269504088896341f;
  constexpr float kLn2High = 0.693359375f;
  constexpr float kLn2Low = -2.12194440e-4f;
  // e^x is below half the smallest subnormal beneath the low bound and
  // above the largest float beyond the high one.
  constexpr float kLowest = -104.0f, kHighest = 89.0f;
  // Adding 1.5 * 2^23 rounds a float below 2^22 in magnitude to an integer.
  constexpr float kRoundingShifter = 12582912.0f;
  constexpr int32_t kExponentBias = 127;
  constexpr int kMantissaBits = 23;
  // Comparisons false for a NaN, so that it passes through.
  x = x < kLowest ? kLowest : x;
  x = x > kHighest ? kHighest : x;
  const float n = (x * kLog2E + kRoundingShifter) - kRoundingShifter;
  const float r = (x - n * kLn2High) - n * kLn2Low;
  const float r2 = r * r;
  const float r4 = r2 * r2;
  const float p = ((1.0f + r) + r2 * (0.5f + r * (1.0f / 6))) +
                  r4 * ((1.0f / 24 + r * (1.0f / 120)) +
                        r2 * (1.0f / 720 + r * (1.0f / 5040)));
  // n lies within [-150, 129]. A NaN has no integer value (converting it
  // is undefined, and clang lets that lose the NaN): its n counts as 0, and
  // its p stays NaN.
  const auto k = static_cast<int32_t>(n == n ? n : 0.0f);
  const int32_t half = k / 2;
  const auto first = std::bit_cast<float>(
      static_cast<uint32_t>(half + kExponentBias) << kMantissaBits);
  const auto second = std::bit_cast<float>(
      static_cast<uint32_t>(k - half + kExponentBias) << kMantissaBits);
  return p * first * second;
}

}  // namespace kivolt
