// The product of a constant-Q kernel bank with the spectra of a run of
// frames: R[l][t] = sum_m bank[l][m] S[m][t], plain complex products summed
// in increasing m, which is where a constant-Q transform spends most of its
// arithmetic.
//
// Both operands are laid out for the product: the bank as real and
// imaginary planes with the bands of one bin side by side, the spectra in
// tiles of kTileFrames frames with the frames of one bin side by side, so
// that a block of bands times a block of frames stays in vector registers
// while the bins stream past.
//
// Every element is summed in the same order whatever the vector width of
// the processor, and without fused multiply-adds, so the results do not
// depend on the processor that runs it.
//
// Thread safety: multiply_bank is a pure function; SpectraTiles is a plain
// value whose distinct tiles may be written from distinct threads.
#pragma once

#include <complex>
#include <cstddef>
#include <vector>

#include "util/matrix.h"

namespace kivolt {

// Frames per tile of SpectraTiles.
inline constexpr size_t kTileFrames = 16;

// The spectra (bins values each) of up to tiles * kTileFrames frames. Bin m
// of frame j is at tile j / kTileFrames, row m, column j % kTileFrames of
// the planes; columns past the last frame hold zeros or earlier spectra.
class SpectraTiles {
 public:
  SpectraTiles(size_t bins, size_t tiles);

  size_t bins() const { return bins_; }
  size_t tiles() const { return tiles_; }
  // Stores tile `tile` from the spectra of its kTileFrames frames: bin m of
  // frame g at spectra[g * pitch + m].
  void store(size_t tile, const std::complex<float>* spectra, size_t pitch);
  // The kTileFrames values of bin m in tile `tile`.
  float* re(size_t tile, size_t m) { return re_.data() + offset(tile, m); }
  float* im(size_t tile, size_t m) { return im_.data() + offset(tile, m); }
  const float* re(size_t tile, size_t m) const {
    return re_.data() + offset(tile, m);
  }
  const float* im(size_t tile, size_t m) const {
    return im_.data() + offset(tile, m);
  }

 private:
  size_t offset(size_t tile, size_t m) const {
    return (tile * bins_ + m) * kTileFrames;
  }

  size_t bins_;
  size_t tiles_;
  std::vector<float> re_;
  std::vector<float> im_;
};

// A kernel bank (bands x bins) as planes of bin-major values, the bands
// padded with zero rows to a whole number of the product's band blocks.
struct PackedBank {
  size_t rows = 0;    // bands
  size_t stride = 0;  // values per bin: rows, padded
  size_t bins = 0;
  std::vector<float> re;  // band l of bin m at m * stride + l
  std::vector<float> im;
};

PackedBank pack_bank(MatrixView<std::complex<float>> bank);

// out[first_row + l][offset + j] = sum over m (in increasing order) of
// bank[l][m] S[m][j] for every band l and frame j < count of `tiles`, which
// holds the bank's bins per frame.
void multiply_bank(const PackedBank& bank, const SpectraTiles& tiles,
                   size_t count, Matrix<std::complex<float>>& out,
                   size_t first_row, size_t offset);

}  // namespace kivolt
