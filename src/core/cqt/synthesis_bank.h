// The inverse constant-Q transform's overlap-add made straight in the time
// domain.
//
// The inverse adds, every hop samples, frame t: the inverse real FFT of
// D_t = sum over k of conj(bank[k]) c[k][t], times the window and 1/n_fft.
// That frame is linear in the real and imaginary parts of the band values:
// it is sum over k of re c[k][t] g_k + im c[k][t] h_k, where g_k and h_k
// are the windowed, scaled inverse transforms of conj(bank[k]) and of
// i conj(bank[k]). With rows q the real and imaginary parts of band 0,
// then of band 1, and so on (a[2k][t] = re c[k][t], a[2k + 1][t] =
// im c[k][t], kernel[2k] = g_k, kernel[2k + 1] = h_k), and the frames taken
// `group` at a time (frames g s ... g s + g - 1 make group s, frame g s + u
// starting u hop samples into it), the overlap-add cut into blocks of
// block = group hop samples is one product per block p of the output:
//
//   out[p block + r] = sum over j, then over u, then over q, of
//       a[q][g (p - j) + u] kernel[q][j block + r - u hop],
//
// j counting back the groups that reach block p, kernel[q][n] zero outside
// 0 <= n < n_fft. That takes as many multiply-adds as the product of the
// bank with the band values alone, and no transform per frame. A group is a
// single frame unless hop is shorter than the samples a product takes at a
// time, which would be wasted on samples past the block.
//
// Every output value is summed in that order (j, u, q, each increasing),
// whatever the vector width of the processor, and without fused
// multiply-adds.
//
// Thread safety: synthesise_blocks is a pure function.
#pragma once

#include <complex>
#include <cstddef>
#include <span>
#include <vector>

#include "error/kivolt_error.h"
#include "util/matrix.h"

namespace kivolt {

// Samples of a block taken together, the columns of one product.
inline constexpr size_t kSynthesisTile = 32;

// synthesise_blocks makes blocks in groups of this many.
inline constexpr size_t kSynthesisBlockGroup = 12;

struct SynthesisBank {
  // Two per band: the real part's kernel, then the imaginary part's.
  size_t rows = 0;
  size_t hop = 0;
  // Frames per group, and samples per block: group hop.
  size_t group = 1;
  size_t block = 0;
  // Blocks a group reaches, ceil(((group - 1) hop + n_fft) / block).
  size_t reach = 0;
  // Tiles of kSynthesisTile samples per block, ceil(block / kSynthesisTile).
  size_t tiles = 0;
  // Floats from one row of `values` to the next: the rows are a cache
  // line longer than needed, so that the tiles of all rows do not fall into
  // the same cache set.
  size_t row_stride = 0;
  // kernel[q][n] at q row_stride + (group - 1) hop + n, zeros before and
  // from n_fft on, as far as any tile reads.
  std::vector<float> values;

  // Floats from one block to the next in synthesise_blocks' output.
  size_t block_stride() const { return tiles * kSynthesisTile; }
  // Frames of zeros before frame 0 that synthesise_blocks reads.
  size_t lead_frames() const { return (reach - 1) * group; }
};

// The kernels of `bank` (bands x n_fft / 2 + 1 bins) with a window of
// n_fft samples, for frames every hop samples. g_k and h_k are made with the
// inverse real FFT, which ignores the imaginary parts of the edge bins as a
// real signal's spectrum has none. Error: Fft when no transform of n_fft
// samples can be planned.
Result<SynthesisBank> make_synthesis_bank(
    MatrixView<std::complex<float>> bank, std::span<const float> window,
    size_t hop);

// Blocks p = first ... first + count - 1 of the overlap-add (count a
// multiple of kSynthesisBlockGroup): block p's sample r at
// blocks[(p - first) block_stride + r] for r < block (the samples from
// block up to block_stride hold no output). Frame t's values a[0 ...
// rows - 1][t] are read at coefficients[(t + lead_frames()) rows ...], for
// the frames of groups first - reach + 1 up to first + count - 1: zeros
// for frames before 0 and past the last.
void synthesise_blocks(const SynthesisBank& bank, const float* coefficients,
                       size_t first, size_t count, float* blocks);

}  // namespace kivolt
