/*
 * Builds tuning interval sets as octave-reduced float ratios and lays them out as bin frequencies.
 * octave_reduce and integer_power are shared: pythagorean_intervals stacks fifths through
 * reduced_fifths, and plimit_intervals multiplies prime powers, merges equal reduced products on a
 * scaled integer key and keeps the smallest n. interval_frequencies repeats a set octave by octave
 * above fmin.
 */
#include "core/notation/intervals.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "util/size_limit.h"

namespace kivolt {
namespace {

constexpr float kFifth = 1.5f;
constexpr int64_t kMaxPrimeExponent = 6;
// Only the first three primes (2, 3, 5) build p-limit candidates.
constexpr size_t kMaxPrimes = 3;
// Three-prime candidates outside this open range are dropped.
constexpr float kSmallestCandidate = 1e-12f;
constexpr float kLargestCandidate = 1e12f;
// Ratios are told apart after scaling by 1e10 and rounding.
constexpr float kRatioKeyScale = 1e10f;

// Trial division by the primes found so far, stopping at kMaxPrimes, so p = 100 still yields only
// 2, 3 and 5; p below 2 yields none.
std::vector<uint64_t> first_primes_up_to(uint64_t p) {
  std::vector<uint64_t> primes;
  for (uint64_t q = 2; q <= p && primes.size() < kMaxPrimes; ++q) {
    const bool composite = std::any_of(primes.begin(), primes.end(),
                                       [q](uint64_t r) { return q % r == 0; });
    if (!composite) primes.push_back(q);
  }
  return primes;
}

// 1.5^k octave-reduced. A power beyond float32 range has no octave to
// reduce, so its octave position is taken from k * log2(1.5) instead.
float reduced_fifths(int64_t k) {
  const float power = integer_power(kFifth, k);
  if (std::isfinite(power) && power > 0.0f) return octave_reduce(power);
  // Example: 1.5^300 overflows to infinity; 300 * log2(1.5) is about 175.49 octaves, and 2^0.49,
  // about 1.40, is the reduced ratio.
  const double octaves = static_cast<double>(k) * std::log2(1.5);
  return octave_reduce(
      static_cast<float>(std::exp2(octaves - std::floor(octaves))));
}

}  // namespace

float octave_reduce(float ratio) {
  // Checked first because neither loop below would end on zero (doubling stays 0) or infinity
  // (halving stays infinite).
  if (!(ratio > 0.0f) || std::isinf(ratio)) {
    return std::numeric_limits<float>::quiet_NaN();
  }
  while (ratio >= 2.0f) ratio = ratio * 0.5f;
  while (ratio < 1.0f) ratio = ratio + ratio;
  return ratio;
}

float integer_power(float base, int64_t exponent) {
  // Negating in unsigned arithmetic gives the magnitude even for the most negative int64_t, whose
  // signed negation overflows.
  uint64_t remaining = exponent < 0 ? 0 - static_cast<uint64_t>(exponent)
                                    : static_cast<uint64_t>(exponent);
  float result = 1.0f;
  while (true) {
    if (remaining & 1) result *= base;
    remaining >>= 1;
    if (remaining == 0) break;
    base *= base;
  }
  return exponent < 0 ? 1.0f / result : result;
}

Result<std::vector<float>> pythagorean_intervals(uint64_t n) {
  KV_TRY(checked_count("bins_per_octave", {n}, sizeof(float)));
  std::vector<float> ratios;
  ratios.reserve(n);
  for (uint64_t i = 0; i < n; ++i) {
    // Example n = 12: i = 0..6 give k = 0..6 and i = 7..11 give k = -5..-1, twelve distinct fifths
    // before sorting.
    const int64_t k = i <= n / 2 ? static_cast<int64_t>(i)
                                 : static_cast<int64_t>(i) -
                                       static_cast<int64_t>(n);
    ratios.push_back(reduced_fifths(k));
  }
  std::sort(ratios.begin(), ratios.end());
  return ratios;
}

std::vector<float> plimit_intervals(uint64_t p, uint64_t n) {
  const std::vector<uint64_t> primes = first_primes_up_to(p);
  auto power = [&](size_t prime, int64_t e) {
    return integer_power(static_cast<float>(primes[prime]), e);
  };
  constexpr int64_t kLow = -kMaxPrimeExponent;
  constexpr int64_t kHigh = kMaxPrimeExponent;
  std::vector<float> candidates;
  switch (primes.size()) {
    case 0:
      break;
    case 1:
      for (int64_t a = kLow; a <= kHigh; ++a) candidates.push_back(power(0, a));
      break;
    case 2:
      for (int64_t a = kLow; a <= kHigh; ++a) {
        for (int64_t b = kLow; b <= kHigh; ++b) {
          const float x = power(0, a) * power(1, b);
          // A product of 0 or infinity is dropped, since octave_reduce would return NaN for it.
          if (std::isfinite(x) && x != 0.0f) candidates.push_back(x);
        }
      }
      break;
    default:
      for (int64_t a = kLow; a <= kHigh; ++a) {
        for (int64_t b = kLow; b <= kHigh; ++b) {
          for (int64_t c = kLow; c <= kHigh; ++c) {
            const float x = power(0, a) * power(1, b) * power(2, c);
            if (std::isfinite(x) && x > kSmallestCandidate &&
                x < kLargestCandidate) {
              candidates.push_back(x);
            }
          }
        }
      }
  }

  std::set<int64_t> keys;
  for (float x : candidates) {
    // Rounding the scaled reduced ratio merges products that reduce alike, such as 3 and 3/2 (both
    // 1.5). The set keeps keys ascending, so the loop below takes the n smallest.
    keys.insert(
        static_cast<int64_t>(std::round(octave_reduce(x) * kRatioKeyScale)));
  }
  std::vector<float> ratios;
  for (int64_t key : keys) {
    if (ratios.size() == n) break;
    ratios.push_back(static_cast<float>(key) / kRatioKeyScale);
  }
  return ratios;
}

Result<std::vector<float>> interval_frequencies(
    uint64_t n_bins, float fmin, std::span<const float> intervals,
    uint64_t bins_per_octave) {
  if (bins_per_octave == 0) {
    return KivoltError::invalid_parameter("bins_per_octave",
                                          "must be at least 1");
  }
  // Past 2^128 every float32 power of two is infinite already.
  constexpr uint64_t kInfiniteOctave = 129;
  KV_TRY(checked_count("n_bins", {n_bins}, sizeof(float)));
  std::vector<float> frequencies(n_bins);
  for (uint64_t i = 0; i < n_bins; ++i) {
    const uint64_t octave = i / bins_per_octave;
    const uint64_t step = i % bins_per_octave;
    const float ratio = step < intervals.size() ? intervals[step] : 1.0f;
    // The octave is capped at 129 before the int conversion; higher octaves then give infinity
    // from ldexp instead of overflowing the int. Example with 12 bins per octave: bin 25 is octave
    // 2, step 1, so 4 * fmin * intervals[1].
    const float octave_gain = std::ldexp(
        1.0f, static_cast<int>(std::min(octave, kInfiniteOctave)));
    frequencies[i] = octave_gain * fmin * ratio;
  }
  return frequencies;
}

}  // namespace kivolt
