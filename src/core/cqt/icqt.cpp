#include "core/cqt/icqt.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "core/convert.h"
#include "core/cqt/cost.h"
#include "core/cqt/grid.h"
#include "core/cqt/kernels.h"
#include "core/cqt/synthesis_bank.h"
#include "core/overlap_add.h"
#include "core/spectrum.h"
#include "util/large_buffer.h"
#include "util/size_limit.h"
#include "util/worker_pool.h"

namespace kivolt {
namespace {

const WindowSpec kHann = NamedWindow{"hann"};

// Output samples one task makes at a time, about: their sums stay in the
// second-level cache while every kernel passes over them, and each tile of
// the kernels serves that many blocks once it is in the first-level cache.
constexpr size_t kTaskSamples = size_t{1} << 18;

// The centred inverse STFT of the spectra of c, its frames made by
// `synthesis`: the overlap-add of hop (frames - 1) + n_fft samples without
// its first and last n_fft / 2, normalised by the summed squared window.
std::vector<float> synthesise(const SynthesisBank& synthesis,
                              MatrixView<std::complex<float>> c,
                              std::span<const float> window) {
  const size_t hop = synthesis.hop;
  const size_t block = synthesis.block;
  const size_t rows = synthesis.rows;
  const size_t total = hop * (c.cols - 1) + window.size();
  const size_t start = window.size() / 2;
  const size_t end = total - window.size() / 2;
  const size_t first_block = start / block;
  const size_t stride = synthesis.block_stride();
  const size_t task_blocks =
      std::max<size_t>(1, kTaskSamples / (stride * kSynthesisBlockGroup)) *
      kSynthesisBlockGroup;
  const size_t end_block = (end + block - 1) / block;
  const size_t tasks =
      (end_block - first_block + task_blocks - 1) / task_blocks;
  // Frame t's band values at row t + lead, zeros before frame 0 and after
  // the last frame up to the last block made.
  const size_t lead = synthesis.lead_frames();
  const size_t frames = std::max(
      c.cols, (first_block + tasks * task_blocks) * synthesis.group);
  std::vector<float> coefficients((frames + lead) * rows, 0.0f);
  for (size_t k = 0; k < c.rows; ++k) {
    for (size_t t = 0; t < c.cols; ++t) {
      float* row = coefficients.data() + (t + lead) * rows + 2 * k;
      row[0] = c.at(k, t).real();
      row[1] = c.at(k, t).imag();
    }
  }
  std::vector<float> out = large_vector<float>(end - start);
  parallel_for(tasks, [&](size_t begin, size_t finish) {
    std::vector<float> blocks(task_blocks * stride);
    for (size_t task = begin; task < finish; ++task) {
      const size_t first = first_block + task * task_blocks;
      // The last task's blocks up to the whole group that ends the output.
      const size_t count =
          std::min(task_blocks, (end_block - first + kSynthesisBlockGroup - 1) /
                                    kSynthesisBlockGroup *
                                    kSynthesisBlockGroup);
      synthesise_blocks(synthesis, coefficients.data(), first, count,
                        blocks.data());
      const size_t lo = std::max(start, first * block);
      const size_t hi = std::min(end, (first + count) * block);
      for (size_t i = lo; i < hi;) {
        const size_t r = i % block;
        const size_t n = std::min(block - r, hi - i);
        const float* made = blocks.data() + (i / block - first) * stride;
        std::copy(made + r, made + r + n, out.begin() + (i - start));
        i += n;
      }
      normalize_overlap_add(window, hop, c.cols, lo,
                            std::span(out).subspan(lo - start, hi - lo));
    }
  });
  return out;
}

}  // namespace

Result<std::vector<float>> icqt(MatrixView<std::complex<float>> c, uint32_t sr,
                                uint64_t hop_length, std::optional<float> fmin,
                                uint64_t bins_per_octave, float filter_scale) {
  if (c.rows == 0) {
    return KivoltError::invalid_parameter("cq", "must have at least one band");
  }
  if (c.cols == 0) {
    return KivoltError::invalid_parameter("cq", "must have at least one frame");
  }
  const float rate = static_cast<float>(sr);
  KV_ASSIGN_OR_RETURN(const CqGrid grid,
                      make_cq_grid(fmin, bins_per_octave, filter_scale, rate));
  KV_TRY(check_cq_hop("hop_length", hop_length));
  KV_ASSIGN_OR_RETURN(const std::vector<float> freqs,
                      cqt_frequencies(c.rows, grid.fmin, bins_per_octave));

  // The lowest band has the longest kernel.
  const size_t n_fft = inverse_fft_size(
      (filter_scale / grid.alpha) * rate / freqs[0], hop_length);
  const size_t bins = n_fft / 2 + 1;
  KV_ASSIGN_OR_RETURN(const double cost,
                      cq_pass_cost(c.rows, n_fft, c.cols));
  KV_TRY(check_work("cq", cost));
  KV_TRY(check_cq_buffer("cq", bins, c.cols));
  // The overlap-add spans hop_length (n_frames - 1) + n_fft samples.
  KV_TRY(check_cq_buffer("hop_length", hop_length, c.cols));

  // With hop_length 0 every frame falls on the first n_fft samples, which
  // the centred inverse drops whole.
  if (hop_length == 0) return std::vector<float>{};
  KV_ASSIGN_OR_RETURN(const Matrix<std::complex<float>> bank,
                      build_cq_filterbank(freqs, n_fft, rate, filter_scale,
                                          /*gamma=*/0.0f, grid.alpha));
  KV_ASSIGN_OR_RETURN(const std::vector<float> window,
                      get_window(kHann, n_fft));
  KV_ASSIGN_OR_RETURN(const SynthesisBank synthesis,
                      make_synthesis_bank(bank, window, hop_length));
  return synthesise(synthesis, c, window);
}

}  // namespace kivolt
