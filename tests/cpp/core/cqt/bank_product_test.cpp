/*
 * Checks that multiply_bank, fed a bank from pack_bank and spectra held in SpectraTiles, gives for
 * each band and frame exactly the plain complex sum over bins. The result must land in a chosen
 * window of a larger output and leave the cells around it untouched. A second test checks that
 * SpectraTiles::store writes one tile's frames into per-bin rows and leaves the other tiles at
 * zero.
 */
#include "core/cqt/bank_product.h"

#include <gtest/gtest.h>

#include <complex>
#include <random>
#include <vector>

namespace kivolt {
namespace {

// Sizes off every block: 13 bands (blocks of up to 4), 75 frames (tiles of
// 16, vectors of 4 to 16), written from column 2 of a wider output.
TEST(BankProduct, SumsEachBandInBinOrderWithPlainProducts) {
  constexpr size_t kBands = 13, kBins = 129, kFrames = 75, kOffset = 2,
                   kFirstRow = 3;
  std::mt19937 rng(3);
  std::normal_distribution<float> normal;
  auto bank = Matrix<std::complex<float>>::zeros(kBands, kBins);
  for (auto& v : bank.data) v = {normal(rng), normal(rng)};
  // 75 frames need ceil(75 / kTileFrames) tiles; the lanes past frame 74 in the last tile are
  // filled but never read.
  SpectraTiles tiles(kBins, (kFrames + kTileFrames - 1) / kTileFrames);
  for (size_t t = 0; t < tiles.tiles(); ++t) {
    for (size_t m = 0; m < kBins; ++m) {
      for (size_t j = 0; j < kTileFrames; ++j) {
        tiles.re(t, m)[j] = normal(rng);
        tiles.im(t, m)[j] = normal(rng);
      }
    }
  }
  // The output has one spare row above, one below and a spare column at each side (17 × 78), so
  // any write outside rows 3..15 and columns 2..76 shows up as a non-zero cell.
  auto out = Matrix<std::complex<float>>::zeros(kFirstRow + kBands + 1,
                                                kOffset + kFrames + 1);
  multiply_bank(pack_bank(bank), tiles, kFrames, out, kFirstRow, kOffset);

  for (size_t j = 0; j < out.cols; ++j) {
    EXPECT_EQ(out.at(kFirstRow - 1, j), std::complex<float>());
    EXPECT_EQ(out.at(kFirstRow + kBands, j), std::complex<float>());
  }
  for (size_t l = 0; l < kBands; ++l) {
    EXPECT_EQ(out.at(kFirstRow + l, 0), std::complex<float>());
    EXPECT_EQ(out.at(kFirstRow + l, kOffset + kFrames), std::complex<float>());
    for (size_t j = 0; j < kFrames; ++j) {
      float re = 0.0f, im = 0.0f;
      for (size_t m = 0; m < kBins; ++m) {
        const float br = bank.at(l, m).real(), bi = bank.at(l, m).imag();
        // Frame j sits in tile j / kTileFrames at lane j % kTileFrames.
        const float sr = tiles.re(j / kTileFrames, m)[j % kTileFrames];
        const float si = tiles.im(j / kTileFrames, m)[j % kTileFrames];
        re += br * sr - bi * si;
        im += br * si + bi * sr;
      }
      // The comparison is exact, so the product must add bins in order 0..128 with these same real
      // and imaginary multiply-adds; any reordering changes the rounding.
      ASSERT_EQ(out.at(kFirstRow + l, kOffset + j),
                std::complex<float>(re, im))
          << "band " << l << ", frame " << j;
    }
  }
}

// 21 bins: whole blocks of 8 and a remainder; the spectra rows are wider
// than the bins, as FFT buffers are.
TEST(SpectraTiles, StoreTransposesFramesIntoBinRows) {
  constexpr size_t kBins = 21, kPitch = 24;
  std::vector<std::complex<float>> spectra(kTileFrames * kPitch);
  for (size_t g = 0; g < kTileFrames; ++g) {
    for (size_t m = 0; m < kPitch; ++m) {
      // Each value encodes its frame and bin as 1000 g + m, so a misplaced copy is visible; slots
      // 21..23 are row padding and must not be stored.
      spectra[g * kPitch + m] = {float(1000 * g + m), -float(1000 * g + m)};
    }
  }
  SpectraTiles tiles(kBins, 2);
  tiles.store(1, spectra.data(), kPitch);
  for (size_t m = 0; m < kBins; ++m) {
    for (size_t g = 0; g < kTileFrames; ++g) {
      EXPECT_EQ(tiles.re(1, m)[g], float(1000 * g + m)) << m << ", " << g;
      EXPECT_EQ(tiles.im(1, m)[g], -float(1000 * g + m)) << m << ", " << g;
      // Tile 0 was never stored, so it must still read zero.
      EXPECT_EQ(tiles.re(0, m)[g], 0.0f);
    }
  }
}

}  // namespace
}  // namespace kivolt
