// The overlap-add shared out in segments gives every sample the value of
// the plain definition, bit for bit: 0 plus the windowed frames in frame
// order, divided by the squared window summed in frame order.
#include "core/overlap_add.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace kivolt {
namespace {

struct OverlapCase {
  size_t n_frames;
  size_t n_fft;
  size_t hop;
  size_t start;
  size_t count;  // 0: every sample from start on
};

// Frame t's spectrum, bin k: values that differ from frame to frame and
// bin to bin.
void make_spectra(size_t first,
                  std::span<FftVector<std::complex<float>>> spectra) {
  for (size_t f = 0; f < spectra.size(); ++f) {
    for (size_t k = 0; k < spectra[f].size(); ++k) {
      const auto x = static_cast<float>((first + f) * 31 + k * 7);
      spectra[f][k] = {std::sin(x * 0.013f), std::cos(x * 0.029f) * 0.5f};
    }
  }
}

std::vector<float> plain_window(size_t n) {
  std::vector<float> w(n);
  for (size_t j = 0; j < n; ++j) {
    w[j] = 0.6f - 0.4f * std::cos(static_cast<float>(j) * 0.37f);
  }
  return w;
}

std::vector<float> defined_overlap_add(size_t n_frames,
                                       std::span<const float> window,
                                       size_t hop) {
  const size_t n_fft = window.size();
  const size_t total = hop * (n_frames - 1) + n_fft;
  const float scale = 1.0f / static_cast<float>(n_fft);
  std::vector<float> out(total, 0.0f);
  std::vector<float> w_sum(total, 0.0f);
  std::vector<FftVector<std::complex<float>>> spectrum(
      1, FftVector<std::complex<float>>(n_fft / 2 + 1));
  FftVector<float> samples(n_fft);
  for (size_t t = 0; t < n_frames; ++t) {
    make_spectra(t, spectrum);
    EXPECT_TRUE(irfft(spectrum[0], samples).ok());
    for (size_t j = 0; j < n_fft; ++j) {
      out[t * hop + j] += samples[j] * window[j] * scale;
      w_sum[t * hop + j] += window[j] * window[j];
    }
  }
  for (size_t i = 0; i < total; ++i) {
    if (w_sum[i] > std::numeric_limits<float>::min()) out[i] /= w_sum[i];
  }
  return out;
}

class OverlapAddTest : public testing::TestWithParam<OverlapCase> {};

TEST_P(OverlapAddTest, SegmentsGiveTheDefinedSamplesBitForBit) {
  const OverlapCase c = GetParam();
  const std::vector<float> window = plain_window(c.n_fft);
  const std::vector<float> defined =
      defined_overlap_add(c.n_frames, window, c.hop);
  const size_t count = c.count > 0 ? c.count : defined.size() - c.start;
  std::vector<float> out(count, std::numeric_limits<float>::quiet_NaN());
  ASSERT_TRUE(
      overlap_add(make_spectra, c.n_frames, window, c.hop, c.start, out).ok());
  for (size_t i = 0; i < count; ++i) {
    ASSERT_EQ(std::memcmp(&out[i], &defined[c.start + i], sizeof(float)), 0)
        << "sample " << c.start + i << ": " << out[i] << " vs "
        << defined[c.start + i];
  }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, OverlapAddTest,
    testing::Values(
        // Many segments, four frames over each sample.
        OverlapCase{5000, 64, 16, 0, 0},
        // Heads too large for every segment to run in one wave.
        OverlapCase{4700, 1024, 2, 0, 0},
        // A hop that does not divide the frame, part of the samples kept.
        OverlapCase{1300, 100, 30, 7, 30000},
        // Gaps between frames, where the window sums are 0.
        OverlapCase{700, 32, 40, 0, 0},
        // Frames reaching back over more than a gather of frames.
        OverlapCase{1500, 1024, 4, 0, 0},
        // Frames that do not overlap, and too few frames to share out.
        OverlapCase{600, 256, 256, 0, 0}, OverlapCase{20, 64, 16, 0, 0},
        // Kept samples around segment boundaries only.
        OverlapCase{9000, 64, 16, 512 * 16 - 50, 100},
        OverlapCase{9000, 64, 16, 4096 * 16 + 3, 1000},
        OverlapCase{4700, 1024, 2, 4096 * 2 - 700, 2000}));

}  // namespace
}  // namespace kivolt
