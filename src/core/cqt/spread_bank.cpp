#include "core/cqt/spread_bank.h"

#include <algorithm>
#include <cstring>

#include "util/float_vectors.h"
#include "util/vector_versions.h"

namespace kivolt {
namespace {

// Frames summed side by side, the vector lanes of the product.
constexpr size_t kLanes = 16;

// The product for kBins bins at a time (kBins divides a block) times
// kVectors vectors of kLanes frames in all, from the frames' planar values
// (band k of frame group g at (g * bands + k) * kLanes). Each block of the
// bank serves every group of frames while it is in the first-level cache.
template <size_t kBins, size_t kVectors, class Vector>
[[gnu::always_inline]] inline void spread_blocks(
    const SpreadBank& bank, const float* c_re, const float* c_im,
    std::span<FftVector<std::complex<float>>> spectra) {
  static_assert(kVectors * sizeof(Vector) == kLanes * sizeof(float) &&
                kSpreadBlockBins % kBins == 0);
  constexpr size_t kBlockValues = 2 * kSpreadBlockBins;
  for (size_t m0 = 0; m0 < bank.bins; m0 += kSpreadBlockBins) {
    const float* block =
        bank.values.data() + m0 / kSpreadBlockBins * bank.bands * kBlockValues;
    for (size_t j0 = 0; j0 < spectra.size(); j0 += kLanes) {
      const float* g_re = c_re + j0 * bank.bands;
      const float* g_im = c_im + j0 * bank.bands;
      const size_t frames = std::min(kLanes, spectra.size() - j0);
      for (size_t b0 = 0; b0 < kSpreadBlockBins && m0 + b0 < bank.bins;
           b0 += kBins) {
        Vector acc_re[kBins][kVectors] = {};
        Vector acc_im[kBins][kVectors] = {};
        for (size_t k = 0; k < bank.bands; ++k) {
          Vector x_re[kVectors];
          Vector x_im[kVectors];
          std::memcpy(x_re, g_re + k * kLanes, sizeof(x_re));
          std::memcpy(x_im, g_im + k * kLanes, sizeof(x_im));
          const float* w = block + k * kBlockValues + b0;
          for (size_t b = 0; b < kBins; ++b) {
            const float br = w[b];
            const float bi = w[kSpreadBlockBins + b];
            for (size_t v = 0; v < kVectors; ++v) {
              acc_re[b][v] += br * x_re[v] - bi * x_im[v];
              acc_im[b][v] += br * x_im[v] + bi * x_re[v];
            }
          }
        }
        const size_t bins = std::min(kBins, bank.bins - m0 - b0);
        for (size_t b = 0; b < bins; ++b) {
          float re[kLanes];
          float im[kLanes];
          std::memcpy(re, acc_re[b], sizeof(re));
          std::memcpy(im, acc_im[b], sizeof(im));
          for (size_t j = 0; j < frames; ++j) {
            spectra[j0 + j][m0 + b0 + b] = {re[j], im[j]};
          }
        }
      }
    }
  }
}

// One product per vector width, each in registers the width can hold; the
// plain one's four-float vectors every processor has.
#if KIVOLT_X86_VERSIONS
KIVOLT_TARGET("avx512f") void spread_avx512(
    const SpreadBank& bank, const float* c_re, const float* c_im,
    std::span<FftVector<std::complex<float>>> spectra) {
  spread_blocks<8, 1, Floats16>(bank, c_re, c_im, spectra);
}

KIVOLT_TARGET("avx") void spread_avx(
    const SpreadBank& bank, const float* c_re, const float* c_im,
    std::span<FftVector<std::complex<float>>> spectra) {
  spread_blocks<2, 2, Floats8>(bank, c_re, c_im, spectra);
}
#endif

void spread_plain(const SpreadBank& bank, const float* c_re,
                  const float* c_im,
                  std::span<FftVector<std::complex<float>>> spectra) {
  spread_blocks<1, 4, Floats4>(bank, c_re, c_im, spectra);
}

}  // namespace

SpreadBank pack_spread_bank(MatrixView<std::complex<float>> bank) {
  SpreadBank packed;
  packed.bands = bank.rows;
  packed.bins = bank.cols;
  const size_t blocks =
      (bank.cols + kSpreadBlockBins - 1) / kSpreadBlockBins;
  packed.values.assign(blocks * bank.rows * 2 * kSpreadBlockBins, 0.0f);
  for (size_t k = 0; k < bank.rows; ++k) {
    for (size_t m = 0; m < bank.cols; ++m) {
      float* w = packed.values.data() +
                 (m / kSpreadBlockBins * bank.rows + k) * 2 * kSpreadBlockBins +
                 m % kSpreadBlockBins;
      w[0] = bank.at(k, m).real();
      w[kSpreadBlockBins] = -bank.at(k, m).imag();
    }
  }
  return packed;
}

void spread_bands(const SpreadBank& bank, MatrixView<std::complex<float>> c,
                  size_t first,
                  std::span<FftVector<std::complex<float>>> spectra) {
  // Groups of kLanes frames, padded with zeros.
  const size_t lanes = (spectra.size() + kLanes - 1) / kLanes * kLanes;
  std::vector<float> c_re(bank.bands * lanes, 0.0f);
  std::vector<float> c_im(bank.bands * lanes, 0.0f);
  for (size_t j = 0; j < spectra.size(); ++j) {
    float* g_re = c_re.data() + j / kLanes * kLanes * bank.bands + j % kLanes;
    float* g_im = c_im.data() + j / kLanes * kLanes * bank.bands + j % kLanes;
    for (size_t k = 0; k < bank.bands; ++k) {
      g_re[k * kLanes] = c.at(k, first + j).real();
      g_im[k * kLanes] = c.at(k, first + j).imag();
    }
  }
#if KIVOLT_X86_VERSIONS
  if (kivolt_cpu_has("avx512f")) {
    spread_avx512(bank, c_re.data(), c_im.data(), spectra);
    return;
  }
  if (kivolt_cpu_has("avx")) {
    spread_avx(bank, c_re.data(), c_im.data(), spectra);
    return;
  }
#endif
  spread_plain(bank, c_re.data(), c_im.data(), spectra);
}

}  // namespace kivolt
