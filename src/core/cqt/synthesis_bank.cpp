#include "core/cqt/synthesis_bank.h"

#include <cstring>

#include "core/fft.h"
#include "util/float_vectors.h"
#include "util/vector_versions.h"

namespace kivolt {
namespace {

template <class Vector>
[[gnu::always_inline]] inline Vector load(const float* from) {
  Vector v;
  std::memcpy(&v, from, sizeof(v));
  return v;
}

template <class Vector>
[[gnu::always_inline]] inline void store(Vector v, float* to) {
  std::memcpy(to, &v, sizeof(v));
}

// The products of kFrames blocks at a time, kVectors vectors making up a
// tile. A tile of one back-step's kernels, copied side by side (its rows lie
// a page or more apart in the bank), serves every block from the first-
// level cache; the sums pass through `blocks` from one back-step to the
// next, which rounds nothing. (The sums are copied in and out value by
// value, so that they stay in registers in between.)
template <size_t kFrames, size_t kVectors, class Vector>
[[gnu::always_inline]] inline void synthesise_with(const SynthesisBank& bank,
                                                   const float* coefficients,
                                                   size_t first, size_t count,
                                                   float* blocks) {
  constexpr size_t kLanes = sizeof(Vector) / sizeof(float);
  static_assert(kVectors * kLanes == kSynthesisTile &&
                kSynthesisBlockGroup % kFrames == 0);
  // The rows of a group: frame u's row q at u rows + q.
  const size_t rows = bank.group * bank.rows;
  const size_t stride = bank.block_stride();
  const size_t lead = (bank.group - 1) * bank.hop;
  std::vector<float> panel(rows * kSynthesisTile);
  for (size_t tile = 0; tile < bank.tiles; ++tile) {
    for (size_t j = 0; j < bank.reach; ++j) {
      for (size_t u = 0; u < bank.group; ++u) {
        // kernel[q][j block + 32 tile - u hop ...]
        const float* kernels = bank.values.data() + lead + j * bank.block +
                               tile * kSynthesisTile - u * bank.hop;
        for (size_t q = 0; q < bank.rows; ++q) {
          std::memcpy(panel.data() + (u * bank.rows + q) * kSynthesisTile,
                      kernels + q * bank.row_stride,
                      kSynthesisTile * sizeof(float));
        }
      }
      for (size_t p = 0; p < count; p += kFrames) {
        float* out = blocks + p * stride + tile * kSynthesisTile;
        const float* a = coefficients + (first + p + bank.reach - 1 - j) * rows;
        Vector acc[kFrames][kVectors];
#pragma GCC unroll 16
        for (size_t f = 0; f < kFrames; ++f) {
#pragma GCC unroll 16
          for (size_t v = 0; v < kVectors; ++v) {
            acc[f][v] = j == 0 ? Vector{}
                               : load<Vector>(out + f * stride + v * kLanes);
          }
        }
        for (size_t q = 0; q < rows; ++q) {
          const float* kernel = panel.data() + q * kSynthesisTile;
          Vector g[kVectors];
#pragma GCC unroll 16
          for (size_t v = 0; v < kVectors; ++v) {
            g[v] = load<Vector>(kernel + v * kLanes);
          }
#pragma GCC unroll 16
          for (size_t f = 0; f < kFrames; ++f) {
            // A number minus zeros is that number in every lane, -0 too.
            const Vector x = a[f * rows + q] - Vector{};
#pragma GCC unroll 16
            for (size_t v = 0; v < kVectors; ++v) {
              acc[f][v] += x * g[v];
            }
          }
        }
#pragma GCC unroll 16
        for (size_t f = 0; f < kFrames; ++f) {
#pragma GCC unroll 16
          for (size_t v = 0; v < kVectors; ++v) {
            store(acc[f][v], out + f * stride + v * kLanes);
          }
        }
      }
    }
  }
}

// One product per vector width, each in registers the width can hold; the
// plain one's four-float vectors every processor has.
#if KIVOLT_X86_VERSIONS
KIVOLT_TARGET("avx512f") void synthesise_avx512(const SynthesisBank& bank,
                                                const float* coefficients,
                                                size_t first, size_t count,
                                                float* blocks) {
  synthesise_with<12, 2, Floats16>(bank, coefficients, first, count, blocks);
}

KIVOLT_TARGET("avx") void synthesise_avx(const SynthesisBank& bank,
                                         const float* coefficients,
                                         size_t first, size_t count,
                                         float* blocks) {
  synthesise_with<2, 4, Floats8>(bank, coefficients, first, count, blocks);
}
#endif

void synthesise_plain(const SynthesisBank& bank, const float* coefficients,
                      size_t first, size_t count, float* blocks) {
  synthesise_with<1, 8, Floats4>(bank, coefficients, first, count, blocks);
}

}  // namespace

Result<SynthesisBank> make_synthesis_bank(
    MatrixView<std::complex<float>> bank, std::span<const float> window,
    size_t hop) {
  const size_t n_fft = window.size();
  const float scale = 1.0f / static_cast<float>(n_fft);
  SynthesisBank synthesis;
  synthesis.rows = 2 * bank.rows;
  synthesis.hop = hop;
  synthesis.group = (kSynthesisTile + hop - 1) / hop;
  synthesis.block = synthesis.group * hop;
  const size_t lead = (synthesis.group - 1) * hop;
  synthesis.reach = (lead + n_fft + synthesis.block - 1) / synthesis.block;
  synthesis.tiles = (synthesis.block + kSynthesisTile - 1) / kSynthesisTile;
  // A cache line more than the last back-step's tiles read.
  constexpr size_t kLine = 64 / sizeof(float);
  const size_t used = lead + (synthesis.reach - 1) * synthesis.block +
                      synthesis.block_stride();
  synthesis.row_stride = (used + kLine - 1) / kLine * kLine + kLine;
  synthesis.values.assign(synthesis.rows * synthesis.row_stride, 0.0f);
  FftVector<std::complex<float>> spectrum(bank.cols);
  FftVector<float> samples(n_fft);
  for (size_t q = 0; q < synthesis.rows; ++q) {
    const std::span<const std::complex<float>> row = bank.row(q / 2);
    for (size_t m = 0; m < bank.cols; ++m) {
      const std::complex<float> b = row[m];
      // conj(b) for the real part's kernel, i conj(b) for the imaginary's.
      spectrum[m] = q % 2 == 0 ? std::complex<float>(b.real(), -b.imag())
                               : std::complex<float>(b.imag(), b.real());
    }
    KV_TRY(irfft(spectrum, samples));
    float* kernel = synthesis.values.data() + q * synthesis.row_stride + lead;
    for (size_t n = 0; n < n_fft; ++n) {
      kernel[n] = samples[n] * window[n] * scale;
    }
  }
  return synthesis;
}

void synthesise_blocks(const SynthesisBank& bank, const float* coefficients,
                       size_t first, size_t count, float* blocks) {
#if KIVOLT_X86_VERSIONS
  if (kivolt_cpu_has("avx512f")) {
    synthesise_avx512(bank, coefficients, first, count, blocks);
    return;
  }
  if (kivolt_cpu_has("avx")) {
    synthesise_avx(bank, coefficients, first, count, blocks);
    return;
  }
#endif
  synthesise_plain(bank, coefficients, first, count, blocks);
}

}  // namespace kivolt
