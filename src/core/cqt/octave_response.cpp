#include "core/cqt/octave_response.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

#include "core/convert.h"
#include "core/cqt/grid.h"
#include "core/cqt/kernels.h"
#include "core/fft.h"
#include "core/spectrum.h"
#include "util/worker_pool.h"

namespace kivolt {
namespace {

// Frames transformed at a time (in parallel) before their bands are formed,
// so that a long signal never holds its whole spectrogram: at most
// kChunkFrames, and fewer when their spectra would pass kChunkBytes.
constexpr size_t kChunkFrames = 512;
constexpr size_t kChunkBytes = size_t{8} << 20;

// Frames multiplied at a time: their spectra (bins x kProductFrames in the
// chunk's planes) stay in the second-level cache while every band reads them.
constexpr size_t kProductFrames = 64;

// Frames transformed before their spectra are stored into the planes.
constexpr size_t kGroupFrames = 16;

// Complex values per FFT alignment unit.
constexpr size_t kAlignedBins =
    static_cast<size_t>(FftAllocator<std::complex<float>>::kAlignment) /
    sizeof(std::complex<float>);

// Values a plane row holds beyond its frames: one cache line, so that the
// rows of a power-of-two number of frames do not all fall into the same
// cache sets when a frame writes one value into each.
constexpr size_t kRowPadding = 16;

const WindowSpec kRectangular = NamedWindow{"ones"};

// The spectra of a chunk of frames in real and imaginary planes: bin m of
// frame j is (re, im)[m * stride + j]. Planes let the bank product run on
// whole vectors of frames.
struct SpectraPlanes {
  size_t frames = 0;  // frames the planes hold
  size_t stride = 0;  // values per plane row
  std::vector<float> re;
  std::vector<float> im;
};

// Frame t of the centred signal: the n_fft samples from t hop - n_fft / 2,
// zero outside the signal.
void copy_frame(std::span<const float> signal, size_t t, size_t hop,
                std::span<float> frame) {
  const size_t half = frame.size() / 2;
  const size_t start = t * hop;  // in the padded signal
  const size_t from = std::max(start, half);
  const size_t to = std::min(start + frame.size(), half + signal.size());
  std::fill(frame.begin(), frame.end(), 0.0f);
  if (from < to) {
    std::copy(signal.begin() + (from - half), signal.begin() + (to - half),
              frame.begin() + (from - start));
  }
}

// Spectra of the `count` frames of n_fft samples every hop samples from
// frame `first` of the centred, zero-padded signal, frames spread over the
// worker pool. A rectangular window leaves the samples as they are, so each
// frame is transformed as it stands (through an aligned copy, as the STFT
// does).
// Frames are transformed kGroupFrames at a time and then stored together, so
// that each plane row receives a whole cache line at once.
Status transform_chunk(std::span<const float> signal, size_t n_fft, size_t hop,
                       size_t first, size_t count, SpectraPlanes& planes) {
  const size_t bins = n_fft / 2 + 1;
  auto transform_range = [&](size_t begin, size_t end) -> Status {
    FftVector<float> frame(n_fft);
    // Each spectrum starts on the FFT alignment, so every frame takes the
    // same plan.
    const size_t pitch = (bins + kAlignedBins - 1) / kAlignedBins * kAlignedBins;
    FftVector<std::complex<float>> spectra(kGroupFrames * pitch);
    for (size_t group = begin; group < end; group += kGroupFrames) {
      const size_t size = std::min(kGroupFrames, end - group);
      for (size_t g = 0; g < size; ++g) {
        copy_frame(signal, first + group + g, hop, frame);
        KV_TRY(rfft(frame, std::span(spectra).subspan(g * pitch, bins)));
      }
      for (size_t m = 0; m < bins; ++m) {
        float* re = planes.re.data() + m * planes.stride + group;
        float* im = planes.im.data() + m * planes.stride + group;
        for (size_t g = 0; g < size; ++g) {
          re[g] = spectra[g * pitch + m].real();
          im[g] = spectra[g * pitch + m].imag();
        }
      }
    }
    return ok_status();
  };
  return parallel_for_status(count, transform_range);
}

// out[l][offset + j] = sum over m (in increasing order) of the plain complex
// product bank[l][m] S[m][column + j], for `count` frames of the planes. The
// order of the sums is fixed, so results do not depend on the vector width
// of the clone that runs.
__attribute__((target_clones("avx", "default"))) void multiply_bank(
    MatrixView<std::complex<float>> bank, const SpectraPlanes& planes,
    size_t column, size_t count, Matrix<std::complex<float>>& out,
    size_t offset) {
  float acc_re[kProductFrames];
  float acc_im[kProductFrames];
  for (size_t l = 0; l < bank.rows; ++l) {
    std::fill_n(acc_re, count, 0.0f);
    std::fill_n(acc_im, count, 0.0f);
    for (size_t m = 0; m < bank.cols; ++m) {
      const float br = bank.at(l, m).real();
      const float bi = bank.at(l, m).imag();
      const float* s_re = planes.re.data() + m * planes.stride + column;
      const float* s_im = planes.im.data() + m * planes.stride + column;
      for (size_t j = 0; j < count; ++j) {
        acc_re[j] += br * s_re[j] - bi * s_im[j];
        acc_im[j] += br * s_im[j] + bi * s_re[j];
      }
    }
    std::complex<float>* dst = &out.at(l, offset);
    for (size_t j = 0; j < count; ++j) dst[j] = {acc_re[j], acc_im[j]};
  }
}

}  // namespace

Result<Matrix<std::complex<float>>> octave_response(
    std::span<const float> signal, float rate, size_t hop_length,
    std::span<const float> freqs, float filter_scale, float gamma,
    float alpha) {
  const float q = filter_scale / alpha;
  float longest = 0.0f;
  for (float f : freqs) {
    // A NaN length compares false and is passed over.
    longest = std::max(longest, cq_kernel_length(f, rate, q, gamma, alpha));
  }
  const uint64_t kernel = to_count(std::ceil(longest));
  const size_t n_fft = std::bit_ceil(std::max<uint64_t>(kernel, 2 * hop_length));
  const size_t bins = n_fft / 2 + 1;

  // Every check of the STFT, in its order, against the signal as it is.
  KV_ASSIGN_OR_RETURN(
      const StftPlan plan,
      plan_stft(signal, n_fft, hop_length, n_fft, kRectangular,
                /*center=*/true, PadMode::kZero));
  const size_t n_frames = plan.n_frames;
  KV_TRY(check_cq_buffer("bins_per_octave", freqs.size(), bins));
  KV_ASSIGN_OR_RETURN(const Matrix<std::complex<float>> bank,
                      build_cq_filterbank(freqs, n_fft, rate, filter_scale,
                                          gamma, alpha));

  auto out = Matrix<std::complex<float>>::zeros(freqs.size(), n_frames);
  SpectraPlanes planes;
  planes.frames = std::clamp<size_t>(
      kChunkBytes / (bins * sizeof(std::complex<float>)), 1,
      std::min(kChunkFrames, n_frames));
  planes.stride = planes.frames + kRowPadding;
  planes.re.resize(bins * planes.stride);
  planes.im.resize(bins * planes.stride);
  for (size_t first = 0; first < n_frames; first += planes.frames) {
    const size_t count = std::min(planes.frames, n_frames - first);
    KV_TRY(transform_chunk(signal, n_fft, hop_length, first, count, planes));
    for (size_t j = 0; j < count; j += kProductFrames) {
      multiply_bank(bank, planes, j, std::min(kProductFrames, count - j), out,
                    first + j);
    }
  }
  return out;
}

}  // namespace kivolt
