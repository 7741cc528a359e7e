// The conjugate transpose of a constant-Q kernel bank applied to the band
// values of a run of frames: S[m][t] = sum over k (in increasing order) of
// the plain complex product conj(bank[k][m]) c[k][t], the spectra that the
// inverse transform resynthesises.
//
// The bank is laid out for the product in blocks of bins, the real parts and
// the negated imaginary parts of a block's bins side by side for each band,
// so that the sums of a block of bins times 16 frames stay in vector
// registers while the bands stream past. Every element is summed in the
// same order whatever the vector width of the processor, and without fused
// multiply-adds.
//
// Thread safety: spread_bands is a pure function.
#pragma once

#include <complex>
#include <cstddef>
#include <span>
#include <vector>

#include "core/fft.h"
#include "util/matrix.h"

namespace kivolt {

// Bins per block of SpreadBank.
inline constexpr size_t kSpreadBlockBins = 8;

struct SpreadBank {
  size_t bands = 0;
  size_t bins = 0;
  // Block b, band k: the real parts of bins 8b ... 8b + 7, then their
  // negated imaginary parts, at (b * bands + k) * 16; bins past the last
  // are zeros.
  std::vector<float> values;
};

SpreadBank pack_spread_bank(MatrixView<std::complex<float>> bank);

// spectra[j][m] = S[m][first + j] for every bin m and j < spectra.size(),
// where c holds the bands' values (bands x frames).
void spread_bands(const SpreadBank& bank, MatrixView<std::complex<float>> c,
                  size_t first,
                  std::span<FftVector<std::complex<float>>> spectra);

}  // namespace kivolt
