/*
 * Checks rfft, irfft and rfft_alloc against a direct double-precision DFT over lengths of many
 * shapes. It checks that the round trip scales by n and that misaligned buffers give the same
 * spectrum. It also checks that empty input, wrong bin counts and the imaginary parts of
 * real-valued bins are handled as stated. Last, it checks that concurrent threads produce spectra
 * identical to the calling thread's.
 */
#include "core/fft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <thread>
#include <vector>

#include "test_signals.h"

namespace kivolt {
namespace {

// X_k = sum_j x_j e^(-2 pi i jk/n), in double.
std::vector<std::complex<double>> direct_dft(const std::vector<float>& x) {
  size_t n = x.size();
  std::vector<std::complex<double>> bins(n / 2 + 1);
  for (size_t k = 0; k < bins.size(); ++k) {
    for (size_t j = 0; j < n; ++j) {
      // Reducing j * k modulo n keeps the angle argument small for accuracy; for n 2047, j 2000, k
      // 1000, the index is 2,000,000 % 2047 = 81.
      double angle = -2.0 * std::numbers::pi * double(j * k % n) / double(n);
      bins[k] += double(x[j]) * std::polar(1.0, angle);
    }
  }
  return bins;
}

// Lengths include 1, powers of two, the primes 3 and 97, and the odd composites 15 and 2047 = 23 ×
// 89.
constexpr size_t kLengths[] = {1, 2, 3, 8, 15, 97, 1024, 2047};

TEST(Fft, ForwardMatchesDirectDft) {
  for (size_t n : kLengths) {
    std::vector<float> x = random_signal(n, static_cast<unsigned>(n));
    FftVector<std::complex<float>> bins(n / 2 + 1);
    ASSERT_TRUE(rfft(x, bins).ok()) << n;
    std::vector<std::complex<double>> expected = direct_dft(x);
    for (size_t k = 0; k < bins.size(); ++k) {
      // The tolerance grows with n, for example 0.01 at n = 1024.
      EXPECT_NEAR(bins[k].real(), expected[k].real(), 1e-5 * n)
          << n << " " << k;
      EXPECT_NEAR(bins[k].imag(), expected[k].imag(), 1e-5 * n)
          << n << " " << k;
    }
  }
}

TEST(Fft, RoundTripScalesByLength) {
  for (size_t n : kLengths) {
    std::vector<float> x = random_signal(n, 7);
    std::vector<float> input = x;
    // The second argument is the transform length; the result holds n / 2 + 1 bins.
    Result<std::vector<std::complex<float>>> bins = rfft_alloc(input, n);
    ASSERT_TRUE(bins.ok());
    EXPECT_EQ(input, x) << "rfft changed its input";
    std::vector<float> back(n);
    ASSERT_TRUE(irfft(bins.value(), back).ok());
    // irfft does not divide by n, so the round trip returns n times each sample.
    for (size_t j = 0; j < n; ++j) EXPECT_NEAR(back[j], x[j] * n, 1e-4 * n);
  }
}

TEST(Fft, UnalignedBuffersGiveTheSameSpectrum) {
  std::vector<float> x = random_signal(1024, 3);
  // The data start one float into the storage, and the output one complex value in, so both
  // buffers are shifted away from their allocation's start.
  FftVector<float> storage(1025);
  std::copy(x.begin(), x.end(), storage.begin() + 1);
  FftVector<std::complex<float>> aligned(513);
  FftVector<std::complex<float>> unaligned_storage(514);
  std::span<std::complex<float>> unaligned(unaligned_storage.data() + 1, 513);
  ASSERT_TRUE(
      rfft(std::span<const float>(storage.data() + 1, 1024), unaligned).ok());
  ASSERT_TRUE(rfft(x, aligned).ok());
  for (size_t k = 0; k < aligned.size(); ++k) {
    EXPECT_NEAR(std::abs(unaligned[k] - aligned[k]), 0.0f, 1e-4f) << k;
  }
}

TEST(Fft, EmptyInputGivesOneZeroBin) {
  std::complex<float> bin{5.0f, 5.0f};
  // An empty input with one bin must overwrite the 5 + 5i with zero.
  ASSERT_TRUE(rfft({}, std::span(&bin, 1)).ok());
  EXPECT_EQ(bin, std::complex<float>(0.0f, 0.0f));
}

TEST(Fft, WrongBinCountIsShapeMismatch) {
  std::vector<float> x(8);
  std::vector<std::complex<float>> four(4);
  Status forward = rfft(x, four);
  ASSERT_TRUE(forward.is_error());
  // 8 samples need 8 / 2 + 1 = 5 bins; four is rejected.
  EXPECT_EQ(forward.error().message(), "Shape mismatch: expected 5, got 4");
  Status inverse = irfft(four, x);
  ASSERT_TRUE(inverse.is_error());
  EXPECT_EQ(inverse.error().message(), "Shape mismatch: expected 5, got 4");
  // Length 6 implies 6 / 2 + 1 = 4 bins, which does not match the 5 that 8 samples give.
  Result<std::vector<std::complex<float>>> alloc = rfft_alloc(x, 6);
  ASSERT_TRUE(alloc.is_error());
  EXPECT_EQ(alloc.error().message(), "Shape mismatch: expected 5, got 4");
}

TEST(Fft, InverseIgnoresImaginaryPartsOfTheRealBins) {
  // Bin 0, and bin n/2 of an even n, are real in a Hermitian spectrum: their
  // imaginary parts (any value, NaN included) change nothing, while that of
  // the last bin of an odd n is a genuine part of the signal.
  struct Case {
    size_t n;
    float first_imag;
    float last_imag;
    bool last_is_real;
  };
  const Case kCases[] = {
      {8, 1.0f, 0.0f, true},   {8, 0.0f, -2.0f, true}, {8, 1.0f, 1.0f, true},
      {8, NAN, 0.0f, true},    {8, 0.0f, NAN, true},   {1, 1.0f, 1.0f, true},
      {2, 3.0f, -3.0f, true},  {7, 0.5f, 1.0f, false},
  };
  for (const Case& c : kCases) {
    std::vector<float> x = random_signal(c.n, static_cast<unsigned>(c.n));
    std::vector<std::complex<float>> clean(c.n / 2 + 1);
    ASSERT_TRUE(rfft(x, clean).ok());
    std::vector<std::complex<float>> noisy = clean;
    noisy.front().imag(c.first_imag);
    // For n = 1 there is only one bin, so only its imaginary part is set.
    if (noisy.size() > 1) noisy.back() += std::complex<float>(0.0f, c.last_imag);
    std::vector<float> from_clean(c.n);
    std::vector<float> from_noisy(c.n);
    ASSERT_TRUE(irfft(clean, from_clean).ok());
    ASSERT_TRUE(irfft(noisy, from_noisy).ok()) << c.n;
    // For n = 7 the last bin, index 3, is not a Nyquist bin, so its imaginary part must change the
    // output.
    if (c.last_is_real) {
      EXPECT_EQ(from_noisy, from_clean) << c.n;
    } else {
      EXPECT_NE(from_noisy, from_clean) << c.n;
    }
  }
}

TEST(Fft, ThreadsComputeIdenticalSpectra) {
  // Each thread plans its own lengths concurrently; results must match the
  // calling thread's bit for bit.
  std::vector<std::vector<float>> inputs;
  std::vector<FftVector<std::complex<float>>> expected;
  for (size_t n : kLengths) {
    inputs.push_back(random_signal(n, 11));
    expected.emplace_back(n / 2 + 1);
    ASSERT_TRUE(rfft(inputs.back(), expected.back()).ok());
  }
  std::vector<std::thread> threads;
  // One counter per thread, so no two threads write the same element; 8 threads × 20 repeats × 8
  // lengths.
  std::vector<int> mismatches(8, 0);
  for (size_t t = 0; t < mismatches.size(); ++t) {
    threads.emplace_back([&, t] {
      for (int repeat = 0; repeat < 20; ++repeat) {
        for (size_t i = 0; i < inputs.size(); ++i) {
          FftVector<std::complex<float>> bins(expected[i].size());
          // != compares every bin exactly, so any difference in bits counts as a mismatch.
          if (!rfft(inputs[i], bins).ok() || bins != expected[i]) {
            ++mismatches[t];
          }
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int m : mismatches) EXPECT_EQ(m, 0);
}

}  // namespace
}  // namespace kivolt
