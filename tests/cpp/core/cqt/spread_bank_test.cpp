/*
 * Checks that spread_bands, given a bank from pack_spread_bank, writes into each frame's spectrum
 * the sum over bands of the conjugated bank entry times that band's coefficient. The sizes fall
 * off every block boundary, and the comparison is exact. Bands must therefore be added in order
 * 0..10 with the same product form.
 */
#include "core/cqt/spread_bank.h"

#include <gtest/gtest.h>

#include <complex>
#include <random>
#include <vector>

namespace kivolt {
namespace {

// Sizes off every block: 21 bins (blocks of 8, sub-blocks of 1 to 8), 37
// frames (groups of 16), read from frame 3 of the bands' values.
TEST(SpreadBank, SumsEachBinInBandOrderWithPlainConjugateProducts) {
  constexpr size_t kBands = 11, kBins = 21, kFrames = 37, kFirst = 3;
  std::mt19937 rng(5);
  std::normal_distribution<float> normal;
  auto bank = Matrix<std::complex<float>>::zeros(kBands, kBins);
  for (auto& v : bank.data) v = {normal(rng), normal(rng)};
  // c has kFirst extra leading columns; frame j reads column kFirst + j, so columns 0..2 must be
  // ignored.
  auto c = Matrix<std::complex<float>>::zeros(kBands, kFirst + kFrames);
  for (auto& v : c.data) v = {normal(rng), normal(rng)};
  std::vector<FftVector<std::complex<float>>> spectra(
      kFrames, FftVector<std::complex<float>>(kBins));
  spread_bands(pack_spread_bank(bank), c, kFirst, spectra);

  for (size_t j = 0; j < kFrames; ++j) {
    for (size_t m = 0; m < kBins; ++m) {
      float re = 0.0f, im = 0.0f;
      for (size_t k = 0; k < kBands; ++k) {
        // Negating the imaginary part of the bank entry makes this the conjugate product.
        const float br = bank.at(k, m).real(), bi = -bank.at(k, m).imag();
        const float cr = c.at(k, kFirst + j).real();
        const float ci = c.at(k, kFirst + j).imag();
        re += br * cr - bi * ci;
        im += br * ci + bi * cr;
      }
      ASSERT_EQ(spectra[j][m], std::complex<float>(re, im))
          << "frame " << j << ", bin " << m;
    }
  }
}

}  // namespace
}  // namespace kivolt
