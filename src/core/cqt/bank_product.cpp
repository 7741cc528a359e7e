#include "core/cqt/bank_product.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "util/float_vectors.h"
#include "util/vector_versions.h"

namespace kivolt {
namespace {

// Bands per block of the widest product; every narrower product's block
// divides it.
constexpr size_t kMaxBlockBands = 4;

// The product for blocks of kBands bands times kVectors vectors of frames:
// the block's sums stay in registers for the whole run over the bins, which
// reads each bin's bank values and spectra once per block.
template <size_t kBands, size_t kVectors, class Vector>
[[gnu::always_inline]] inline void multiply_blocks(
    const PackedBank& bank, const SpectraTiles& tiles, size_t count,
    Matrix<std::complex<float>>& out, size_t first_row, size_t offset) {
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
        std::complex<float>* dst = &out.at(first_row + l0 + b, offset + j0);
        for (size_t j = 0; j < frames; ++j) dst[j] = {re[j], im[j]};
      }
    }
  }
}

// One product per vector width, each in registers the width can hold; the
// plain one's four-float vectors every processor has.
#if KIVOLT_X86_VERSIONS
KIVOLT_TARGET("avx512f") void multiply_avx512(
    const PackedBank& bank, const SpectraTiles& tiles, size_t count,
    Matrix<std::complex<float>>& out, size_t first_row, size_t offset) {
  multiply_blocks<4, 1, Floats16>(bank, tiles, count, out, first_row, offset);
}

KIVOLT_TARGET("avx") void multiply_avx(
    const PackedBank& bank, const SpectraTiles& tiles, size_t count,
    Matrix<std::complex<float>>& out, size_t first_row, size_t offset) {
  multiply_blocks<2, 2, Floats8>(bank, tiles, count, out, first_row, offset);
}
#endif

void multiply_plain(const PackedBank& bank, const SpectraTiles& tiles,
                    size_t count, Matrix<std::complex<float>>& out,
                    size_t first_row, size_t offset) {
  multiply_blocks<2, 2, Floats4>(bank, tiles, count, out, first_row, offset);
}

#if KIVOLT_X86_VERSIONS
// Bins per block of the vector tile store: 8 complex values make one
// 16-float vector per frame.
constexpr size_t kStoreBins = 8;
static_assert(kTileFrames == 16);

// Lanes of the round of distance d, for the two-source shuffle of a and b:
// low takes lane j of a where bit d of j is clear, else lane j - d of b
// (16 + j - d); high takes lane j + d of a where it is clear, else lane j
// of b.
constexpr int low_lane(size_t d, size_t j) {
  return static_cast<int>((j & d) == 0 ? j : 16 + j - d);
}
constexpr int high_lane(size_t d, size_t j) {
  return static_cast<int>((j & d) == 0 ? j + d : 16 + j);
}

// The round of distance D swaps the off-diagonal D x D blocks of every
// 2D x 2D block.
template <size_t D, size_t... J>
[[gnu::always_inline]] inline void transpose_round(Floats16 (&rows)[16],
                                                   std::index_sequence<J...>) {
  for (size_t i = 0; i < 16; ++i) {
    if ((i & D) != 0) continue;
    const Floats16 a = rows[i];
    const Floats16 b = rows[i + D];
    rows[i] = __builtin_shufflevector(a, b, low_lane(D, J)...);
    rows[i + D] = __builtin_shufflevector(a, b, high_lane(D, J)...);
  }
}

// The 16 x 16 transpose of `rows` in four rounds of two-source shuffles.
[[gnu::always_inline]] inline void transpose16(Floats16 (&rows)[16]) {
  constexpr auto lanes = std::make_index_sequence<16>();
  transpose_round<8>(rows, lanes);
  transpose_round<4>(rows, lanes);
  transpose_round<2>(rows, lanes);
  transpose_round<1>(rows, lanes);
}

// Stores the bins of whole blocks of kStoreBins: each frame's block is one
// vector, and the transpose of the 16 frames' vectors gives the block's re
// and im rows (row m at m * kTileFrames of re and im). Returns the number
// of bins stored.
KIVOLT_TARGET("avx512f") size_t store_blocks_avx512(
    const std::complex<float>* spectra, size_t pitch, size_t bins, float* re,
    float* im) {
  const float* values = reinterpret_cast<const float*>(spectra);
  size_t m0 = 0;
  for (; m0 + kStoreBins <= bins; m0 += kStoreBins) {
    Floats16 rows[kTileFrames];
    for (size_t g = 0; g < kTileFrames; ++g) {
      std::memcpy(&rows[g], values + 2 * (g * pitch + m0), sizeof(Floats16));
    }
    transpose16(rows);
    for (size_t b = 0; b < kStoreBins; ++b) {
      std::memcpy(re + (m0 + b) * kTileFrames, &rows[2 * b], sizeof(Floats16));
      std::memcpy(im + (m0 + b) * kTileFrames, &rows[2 * b + 1],
                  sizeof(Floats16));
    }
  }
  return m0;
}
#endif

}  // namespace

SpectraTiles::SpectraTiles(size_t bins, size_t tiles)
    : bins_(bins),
      tiles_(tiles),
      re_(bins * tiles * kTileFrames),
      im_(bins * tiles * kTileFrames) {}

void SpectraTiles::store(size_t tile, const std::complex<float>* spectra,
                         size_t pitch) {
  float* re = this->re(tile, 0);
  float* im = this->im(tile, 0);
#if KIVOLT_X86_VERSIONS
  const size_t stored = kivolt_cpu_has("avx512f")
                            ? store_blocks_avx512(spectra, pitch, bins_, re, im)
                            : 0;
#else
  const size_t stored = 0;
#endif
  for (size_t m = stored; m < bins_; ++m) {
    for (size_t g = 0; g < kTileFrames; ++g) {
      re[m * kTileFrames + g] = spectra[g * pitch + m].real();
      im[m * kTileFrames + g] = spectra[g * pitch + m].imag();
    }
  }
}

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
                   Matrix<std::complex<float>>& out, size_t first_row, size_t offset) {
#if KIVOLT_X86_VERSIONS
  if (kivolt_cpu_has("avx512f")) {
    multiply_avx512(bank, tiles, count, out, first_row, offset);
    return;
  }
  if (kivolt_cpu_has("avx")) {
    multiply_avx(bank, tiles, count, out, first_row, offset);
    return;
  }
#endif
  multiply_plain(bank, tiles, count, out, first_row, offset);
}

}  // namespace kivolt
