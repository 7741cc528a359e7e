/*
 * Finds the peaks of every spectrogram frame over frame ranges handed out by parallel_for. Each
 * range owns a block buffer, a scratch and a peak list. It converts up to 64 frames at a time from
 * power to magnitude while walking rows, then detects and visits each frame in order. The peaks
 * handed to visit are overwritten by the next frame.
 */
#include "tonal/spectrogram_peaks.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "util/worker_pool.h"

namespace kivolt {
namespace {

// Frames are read a block at a time, row by row, so that the spectrogram is
// walked along its rows rather than down its columns.
constexpr size_t kFramesPerBlock = 64;

}  // namespace

Status visit_frame_peaks(MatrixView<float> power, std::span<const float> freqs,
                         const PeakLimits& limits,
                         const FramePeaksVisitor& visit) {
  if (freqs.size() != power.rows) {
    return KivoltError::shape_mismatch(std::to_string(power.rows),
                                       std::to_string(freqs.size()));
  }
  const size_t bins = power.rows;
  parallel_for(power.cols, [&](size_t begin, size_t end) {
    std::vector<float> block(bins * kFramesPerBlock);  // frame-major
    PeakScratch scratch;
    std::vector<SpectralPeak> peaks;
    for (size_t first = begin; first < end; first += kFramesPerBlock) {
      // The last block of a range may be short: a range of 150 frames runs as blocks of 64, 64 and
      // 22.
      const size_t count = std::min(kFramesPerBlock, end - first);
      for (size_t bin = 0; bin < bins; ++bin) {
        const float* row = power.row(bin).data() + first;
        for (size_t k = 0; k < count; ++k) {
          block[k * bins + bin] = std::sqrt(row[k]);
        }
      }
      for (size_t k = 0; k < count; ++k) {
        const std::span<const float> magnitudes(block.data() + k * bins, bins);
        detect_spectral_peaks_in_magnitudes(magnitudes, freqs, limits, scratch,
                                            peaks);
        visit(first + k, peaks, scratch);
      }
    }
  });
  return ok_status();
}

}  // namespace kivolt
