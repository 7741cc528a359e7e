#include "core/cqt/bank_product.h"

#include <algorithm>
#include <cstring>

namespace kivolt {
namespace {

// Bands per block of the widest product; every narrower product's block
// divides it.
constexpr size_t kMaxBlockBands = 4;

// Vectors of 4, 8 and 16 floats (GCC vector extensions).
typedef float Floats4 __attribute__((vector_size(16)));
typedef float Floats8 __attribute__((vector_size(32)));
typedef float Floats16 __attribute__((vector_size(64)));

// The product for blocks of kBands bands times kVectors vectors of frames:
// the block's sums stay in registers for the whole run over the bins, which
// reads each bin's bank values and spectra once per block.
template <size_t kBands, size_t kVectors, class Vector>
[[gnu::always_inline]] inline void multiply_blocks(
    const PackedBank& bank, const SpectraTiles& tiles, size_t count,
    Matrix<std::complex<float>>& out, size_t offset) {
  constexpr size_t kWidth = kVectors * sizeof(Vector) / sizeof(float);
  static_assert(kTileFrames % kWidth == 0 && kMaxBlockBands % kBands == 0);
  for (size_t j0 = 0; j0 < count; j0 += kWidth) {
    const size_t tile = j0 / kTileFrames;
    const size_t column = j0 % kTileFrames;
    for (size_t l0 = 0; l0 < bank.rows; l0 += kBands) {
      Vector acc_re[kBands][kVectors] = {};
      Vector acc_im[kBands][kVectors] = {};
      for (size_t m = 0; m < bank.bins; ++m) {
        Vector s_re[kVectors];
        Vector s_im[kVectors];
        std::memcpy(s_re, tiles.re(tile, m) + column, sizeof(s_re));
        std::memcpy(s_im, tiles.im(tile, m) + column, sizeof(s_im));
        const float* b_re = bank.re.data() + m * bank.stride + l0;
        const float* b_im = bank.im.data() + m * bank.stride + l0;
        for (size_t b = 0; b < kBands; ++b) {
          const float br = b_re[b];
          const float bi = b_im[b];
          for (size_t v = 0; v < kVectors; ++v) {
            acc_re[b][v] += br * s_re[v] - bi * s_im[v];
            acc_im[b][v] += br * s_im[v] + bi * s_re[v];
          }
        }
      }
      const size_t bands = std::min(kBands, bank.rows - l0);
      const size_t frames = std::min(kWidth, count - j0);
      for (size_t b = 0; b < bands; ++b) {
        float re[kWidth];
        float im[kWidth];
        std::memcpy(re, acc_re[b], sizeof(re));
        std::memcpy(im, acc_im[b], sizeof(im));
        std::complex<float>* dst = &out.at(l0 + b, offset + j0);
        for (size_t j = 0; j < frames; ++j) dst[j] = {re[j], im[j]};
      }
    }
  }
}

// One product per vector width, each in registers the width can hold.
__attribute__((target("avx512f"))) void multiply_avx512(
    const PackedBank& bank, const SpectraTiles& tiles, size_t count,
    Matrix<std::complex<float>>& out, size_t offset) {
  multiply_blocks<4, 1, Floats16>(bank, tiles, count, out, offset);
}

__attribute__((target("avx"))) void multiply_avx(
    const PackedBank& bank, const SpectraTiles& tiles, size_t count,
    Matrix<std::complex<float>>& out, size_t offset) {
  multiply_blocks<2, 2, Floats8>(bank, tiles, count, out, offset);
}

void multiply_sse(const PackedBank& bank, const SpectraTiles& tiles,
                  size_t count,
                  Matrix<std::complex<float>>& out, size_t offset) {
  multiply_blocks<2, 2, Floats4>(bank, tiles, count, out, offset);
}

}  // namespace

SpectraTiles::SpectraTiles(size_t bins, size_t tiles)
    : bins_(bins),
      tiles_(tiles),
      re_(bins * tiles * kTileFrames),
      im_(bins * tiles * kTileFrames) {}

PackedBank pack_bank(MatrixView<std::complex<float>> bank) {
  PackedBank packed;
  packed.rows = bank.rows;
  packed.stride = (bank.rows + kMaxBlockBands - 1) / kMaxBlockBands *
                  kMaxBlockBands;
  packed.bins = bank.cols;
  packed.re.assign(packed.stride * packed.bins, 0.0f);
  packed.im.assign(packed.stride * packed.bins, 0.0f);
  for (size_t l = 0; l < bank.rows; ++l) {
    for (size_t m = 0; m < bank.cols; ++m) {
      packed.re[m * packed.stride + l] = bank.at(l, m).real();
      packed.im[m * packed.stride + l] = bank.at(l, m).imag();
    }
  }
  return packed;
}

void multiply_bank(const PackedBank& bank, const SpectraTiles& tiles,
                   size_t count,
                   Matrix<std::complex<float>>& out, size_t offset) {
  if (__builtin_cpu_supports("avx512f")) {
    multiply_avx512(bank, tiles, count, out, offset);
  } else if (__builtin_cpu_supports("avx")) {
    multiply_avx(bank, tiles, count, out, offset);
  } else {
    multiply_sse(bank, tiles, count, out, offset);
  }
}

}  // namespace kivolt
