#include "core/cqt/octave_response.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

#include "core/convert.h"
#include "core/cqt/bank_product.h"
#include "core/cqt/cost.h"
#include "core/cqt/grid.h"
#include "core/cqt/kernels.h"
#include "core/fft.h"
#include "core/spectrum.h"
#include "util/worker_pool.h"

namespace kivolt {
namespace {

// Tiles of frames transformed at a time before their bands are formed: the
// spectra of a few tiles stay in the caches for the bank product, which
// passes over them once per block of bands.
constexpr size_t kBatchTiles = 4;

// Complex values per FFT alignment unit.
constexpr size_t kAlignedBins =
    static_cast<size_t>(FftAllocator<std::complex<float>>::kAlignment) /
    sizeof(std::complex<float>);

const WindowSpec kRectangular = NamedWindow{"ones"};

// Frame t of the centred signal: the n_fft samples from t hop - n_fft / 2,
// zero outside the signal.
void copy_frame(std::span<const float> signal, size_t t, size_t hop,
                std::span<float> frame) {
  const size_t half = frame.size() / 2;
  const size_t start = t * hop;  // in the padded signal
  const size_t from = std::max(start, half);
  const size_t to = std::min(start + frame.size(), half + signal.size());
  if (from >= to) {
    std::fill(frame.begin(), frame.end(), 0.0f);
    return;
  }
  std::fill(frame.begin(), frame.begin() + (from - start), 0.0f);
  std::copy(signal.begin() + (from - half), signal.begin() + (to - half),
            frame.begin() + (from - start));
  std::fill(frame.begin() + (to - start), frame.end(), 0.0f);
}

// Frame t of the centred signal as it lies in the signal, where all of it
// does and the transform takes it there with the plan of an aligned copy;
// otherwise empty.
std::span<const float> frame_inside(std::span<const float> signal, size_t t,
                                    size_t hop, size_t n_fft) {
  const size_t start = t * hop;  // in the padded signal
  const size_t half = n_fft / 2;
  if (start < half || start - half + n_fft > signal.size()) return {};
  const std::span<const float> frame = signal.subspan(start - half, n_fft);
  return fft_aligned(frame.data()) ? frame : std::span<const float>();
}

// The spectra of the frames of tiles [begin, end) (kTileFrames frames each,
// the last tile holding the frames up to n_frames) of n_fft samples every
// hop samples of the centred, zero-padded signal, into the first tiles of
// `tiles`. A rectangular window leaves the samples as they are, so each
// frame is transformed as it stands: in place where the signal is aligned
// for the transform, else through an aligned copy, as the STFT does. The
// frames of a tile are transformed before they are stored, so that each
// tile row receives all its frames at once.
Status transform_tiles(std::span<const float> signal, size_t n_fft, size_t hop,
                       size_t n_frames, size_t begin, size_t end,
                       FftVector<float>& frame,
                       FftVector<std::complex<float>>& spectra, size_t pitch,
                       SpectraTiles& tiles) {
  const size_t bins = n_fft / 2 + 1;
  for (size_t tile = begin; tile < end; ++tile) {
    const size_t first = tile * kTileFrames;
    const size_t size = std::min(kTileFrames, n_frames - first);
    for (size_t g = 0; g < size; ++g) {
      const std::span<std::complex<float>> out =
          std::span(spectra).subspan(g * pitch, bins);
      const std::span<const float> inside =
          frame_inside(signal, first + g, hop, n_fft);
      if (!inside.empty()) {
        KV_TRY(rfft(inside, out));
        continue;
      }
      copy_frame(signal, first + g, hop, frame);
      KV_TRY(rfft(frame, out));
    }
    // Whole tiles are stored (a short last tile with the zeros or earlier
    // spectra past its frames), so the copy has a fixed shape.
    tiles.store(tile - begin, spectra.data(), pitch);
  }
  return ok_status();
}

}  // namespace

Status octave_response(std::span<const float> signal, SampleCheck check,
                       float rate, size_t hop_length,
                       std::span<const float> freqs, float filter_scale,
                       float gamma, float alpha,
                       Matrix<std::complex<float>>& out, size_t first_row) {
  const size_t n_fft = octave_fft_size(
      longest_kernel(freqs, rate, filter_scale / alpha, gamma, alpha),
      hop_length);
  const size_t bins = n_fft / 2 + 1;

  // Every check of the STFT, in its order, against the signal as it is.
  KV_ASSIGN_OR_RETURN(const StftPlan plan,
                      plan_stft(signal, n_fft, hop_length, n_fft, kRectangular,
                                /*center=*/true, PadMode::kZero, check));
  const size_t n_frames = plan.n_frames;
  KV_TRY(check_cq_buffer("bins_per_octave", freqs.size(), bins));
  KV_ASSIGN_OR_RETURN(const Matrix<std::complex<float>> bank,
                      build_cq_filterbank(freqs, n_fft, rate, filter_scale,
                                          gamma, alpha));
  const PackedBank packed = pack_bank(bank);
  if (out.cols != n_frames || out.rows < first_row + freqs.size()) {
    return InternalFault{"octave response: output shape does not match"};
  }
  // Each range of tiles forms its own frames' bands right after their
  // spectra, on the same thread: the pool's threads never wait on a product
  // run by the calling thread alone.
  KV_TRY(parallel_for_status(
      (n_frames + kTileFrames - 1) / kTileFrames,
      [&](size_t begin, size_t end) -> Status {
        FftVector<float> frame(n_fft);
        // Each spectrum starts on the FFT alignment, so every frame takes
        // the same plan.
        const size_t pitch =
            (bins + kAlignedBins - 1) / kAlignedBins * kAlignedBins;
        FftVector<std::complex<float>> spectra(kTileFrames * pitch);
        SpectraTiles tiles(bins, std::min(kBatchTiles, end - begin));
        for (size_t first = begin; first < end; first += kBatchTiles) {
          const size_t last = std::min(end, first + kBatchTiles);
          KV_TRY(transform_tiles(signal, n_fft, hop_length, n_frames, first,
                                 last, frame, spectra, pitch, tiles));
          const size_t offset = first * kTileFrames;
          multiply_bank(packed, tiles,
                        std::min(n_frames, last * kTileFrames) - offset, out,
                        first_row, offset);
        }
        return ok_status();
      }));
  return ok_status();
}

}  // namespace kivolt
