#include "core/cqt/vqt.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/convert.h"
#include "core/cqt/cost.h"
#include "core/cqt/grid.h"
#include "core/cqt/octave_response.h"
#include "util/size_limit.h"
#include "util/vector_versions.h"

namespace kivolt {
namespace {

// The argument checks that keep the octave loop and its buffers bounded.
// Hop 0 and an empty y are left to the STFT, which reports them.
Status check_sizes(std::span<const float> y, uint64_t hop_length,
                   uint64_t n_bins, uint64_t bins_per_octave) {
  const uint64_t octaves = n_bins / bins_per_octave +
                           (n_bins % bins_per_octave != 0 ? 1 : 0);
  if (octaves > kMaxCqOctaves) {
    return KivoltError::invalid_parameter(
        "n_bins", "spans more than " + std::to_string(kMaxCqOctaves) +
                      " octaves");
  }
  KV_TRY(check_cq_hop("hop_length", hop_length));
  if (hop_length == 0) return ok_status();
  // No octave has more frames than the undecimated signal.
  return check_cq_buffer("n_bins", n_bins, y.size() / hop_length + 1);
}

// out[i] = signal[2 i] for the first ⌊len / 2⌋ samples: decimation by two
// without an anti-alias filter. out must not overlap signal.
KIVOLT_VECTOR_VERSIONS void every_second(std::span<const float> signal,
                                         float* out) {
  const size_t n = signal.size() / 2;
  for (size_t i = 0; i < n; ++i) out[i] = signal[2 * i];
}

}  // namespace

Result<Matrix<std::complex<float>>> vqt(std::span<const float> y, uint32_t sr,
                                        uint64_t hop_length,
                                        std::optional<float> fmin,
                                        uint64_t n_bins,
                                        uint64_t bins_per_octave,
                                        float filter_scale, float gamma) {
  if (n_bins == 0) {
    return KivoltError::invalid_parameter("n_bins", "must be > 0");
  }
  const float rate0 = static_cast<float>(sr);
  KV_ASSIGN_OR_RETURN(const CqGrid grid,
                      make_cq_grid(fmin, bins_per_octave, filter_scale, rate0));
  KV_TRY(check_sizes(y, hop_length, n_bins, bins_per_octave));
  KV_ASSIGN_OR_RETURN(const std::vector<float> freqs,
                      cqt_frequencies(n_bins, grid.fmin, bins_per_octave));
  KV_ASSIGN_OR_RETURN(const double cost,
                      vqt_cost(y.size(), rate0, hop_length, freqs,
                               bins_per_octave, filter_scale, gamma,
                               grid.alpha));
  KV_TRY(check_work("y", cost));

  const size_t octaves = (n_bins + bins_per_octave - 1) / bins_per_octave;
  // Every octave has as many frames: a centred frame every hop samples of a
  // signal padded by half an even n_fft on each side gives len / hop + 1
  // frames, and halving both an even hop and the signal leaves that count
  // unchanged (floor(floor(len / 2) / (hop / 2)) = floor(len / hop) when the
  // hop is even). Each octave writes its rows straight into the result.
  const size_t n_frames = hop_length == 0 ? 0 : y.size() / hop_length + 1;
  auto out = Matrix<std::complex<float>>::zeros(n_bins, n_frames);
  // The top octave reads y itself; lower ones their decimated copies, made
  // alternately in two buffers (of half and a quarter of y, left
  // uninitialised) so that no halving reads what it writes. Their samples
  // are y's, which the top octave has checked.
  std::span<const float> signal = y;
  std::unique_ptr<float[]> decimated[2];
  float rate = rate0;
  uint64_t hop = hop_length;
  // From the top octave down.
  for (size_t i = 0; i < octaves; ++i) {
    const size_t first = (octaves - i - 1) * bins_per_octave;
    const size_t last = std::min<size_t>(n_bins, first + bins_per_octave);
    KV_TRY(octave_response(
        signal, i == 0 ? SampleCheck::kScan : SampleCheck::kKnownFinite,
        rate, hop,
        std::span<const float>(freqs).subspan(first, last - first),
        filter_scale, gamma, grid.alpha, out, first));
    // An odd hop cannot be halved: the lower octaves keep this rate.
    if (i + 1 < octaves && hop % 2 == 0) {
      std::unique_ptr<float[]>& buffer = decimated[i % 2];
      if (!buffer) {
        buffer = std::make_unique_for_overwrite<float[]>(signal.size() / 2);
      }
      every_second(signal, buffer.get());
      signal = std::span<const float>(buffer.get(), signal.size() / 2);
      rate *= 0.5f;
      hop /= 2;
    }
  }
  return out;
}

Result<Matrix<std::complex<float>>> cqt(std::span<const float> y, uint32_t sr,
                                        uint64_t hop_length,
                                        std::optional<float> fmin,
                                        uint64_t n_bins,
                                        uint64_t bins_per_octave,
                                        float filter_scale) {
  return vqt(y, sr, hop_length, fmin, n_bins, bins_per_octave, filter_scale,
             0.0f);
}

Result<Matrix<float>> pseudo_cqt(std::span<const float> y, uint32_t sr,
                                 uint64_t hop_length,
                                 std::optional<float> fmin, uint64_t n_bins,
                                 uint64_t bins_per_octave, float filter_scale) {
  KV_ASSIGN_OR_RETURN(const Matrix<std::complex<float>> c,
                      cqt(y, sr, hop_length, fmin, n_bins, bins_per_octave,
                          filter_scale));
  Matrix<float> out{c.rows, c.cols, std::vector<float>(c.data.size())};
  for (size_t i = 0; i < c.data.size(); ++i) {
    out.data[i] = std::hypot(c.data[i].real(), c.data[i].imag());
  }
  return out;
}

}  // namespace kivolt
