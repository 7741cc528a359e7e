#include "perceptual/r128/true_peak.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <span>

#include "util/largest_magnitude.h"

namespace kivolt {
namespace {

constexpr size_t kFactor = 4;
constexpr size_t kTapsPerPhase = 12;
constexpr size_t kTaps = kFactor * kTapsPerPhase;
constexpr size_t kBefore = TruePeak::kReachBefore;
constexpr size_t kAfter = TruePeak::kReachAfter;
static_assert(kBefore == kTapsPerPhase / 2 - 1 && kAfter == kTapsPerPhase / 2);
// Positions whose reach is bounded at once.
constexpr size_t kStretch = 64;
// Frames whose largest magnitude is taken as one; a stretch's reach spans
// a few more runs than it is long.
constexpr size_t kRun = 32;
static_assert(kStretch % kRun == 0);

struct Phases {
  // taps[p - 1][m] weighs the sample m - kBefore places from a position, for
  // the value p / kFactor of a sample after it.
  std::array<std::array<float, kTapsPerPhase>, kFactor - 1> taps;
  double gain = 0.0;  // the largest sum of absolute taps of a phase
};

// A Blackman-windowed sinc, its phases each normalised to unit sum so that
// a constant signal interpolates to itself.
Phases design() {
  std::array<double, kTaps> h;
  for (size_t k = 0; k < kTaps; ++k) {
    const double u =
        (static_cast<double>(k) - static_cast<double>(kTaps / 2)) / kFactor;
    const double sinc =
        std::abs(u) < 1e-12
            ? 1.0
            : std::sin(std::numbers::pi * u) / (std::numbers::pi * u);
    const double w = 2.0 * std::numbers::pi * static_cast<double>(k) /
                     static_cast<double>(kTaps - 1);
    h[k] = sinc * (0.42 - 0.5 * std::cos(w) + 0.08 * std::cos(2.0 * w));
  }
  Phases phases;
  for (size_t p = 1; p < kFactor; ++p) {
    auto& taps = phases.taps[p - 1];
    double sum = 0.0;
    for (size_t m = 0; m < kTapsPerPhase; ++m) sum += h[kFactor * m + p];
    // Tap kFactor * m + p of the filter centred on a position's sample
    // weighs the sample kAfter - m places from it; stored in time order.
    double gain = 0.0;
    for (size_t m = 0; m < kTapsPerPhase; ++m) {
      const double tap = h[kFactor * m + p] / sum;
      taps[kTapsPerPhase - 1 - m] = static_cast<float>(tap);
      gain += std::abs(tap);
    }
    phases.gain = std::max(phases.gain, gain);
  }
  return phases;
}

const Phases& phases() {
  static const Phases p = design();
  return p;
}

}  // namespace

void TruePeak::scan(const float* frames, size_t first, size_t end,
                    size_t channels) {
  if (first >= end) return;
  const Phases& p = phases();
  // The largest magnitude of each run of kRun frames from the first one a
  // position reads, in one pass: a stretch's reach lies within the runs
  // it touches. The frames read beyond [first, end) are silence or frames
  // of the stream scanned before or after, so the sample peak may take
  // them in as they come.
  const float* reach_base = frames + (first - kBefore) * channels;
  const size_t reach_all = end - first + kBefore + kAfter;
  run_peaks_.resize((reach_all + kRun - 1) / kRun);
  largest_magnitudes(std::span(reach_base, reach_all * channels),
                     kRun * channels, run_peaks_);
  sample_peak_ = std::max(
      sample_peak_, static_cast<double>(*std::max_element(run_peaks_.begin(),
                                                          run_peaks_.end())));
  peak_ = std::max(peak_, sample_peak_);
  std::array<float, kStretch + kBefore + kAfter> channel;
  for (size_t start = first; start < end; start += kStretch) {
    const size_t stop = std::min(end, start + kStretch);
    const size_t n = stop - start;
    const size_t reach_frames = n + kBefore + kAfter;
    const size_t run = (start - first) / kRun;
    const float reach = *std::max_element(
        run_peaks_.begin() + static_cast<ptrdiff_t>(run),
        run_peaks_.begin() + static_cast<ptrdiff_t>(std::min(
                                 run_peaks_.size(),
                                 run + (reach_frames + kRun - 1) / kRun)));
    if (static_cast<double>(reach) * p.gain <= peak_) continue;
    const float* reach_start = frames + (start - kBefore) * channels;
    std::array<float, kStretch> magnitudes{};
    for (size_t c = 0; c < channels; ++c) {
      for (size_t i = 0; i < reach_frames; ++i) {
        channel[i] = reach_start[i * channels + c];
      }
      // Tap by tap over the whole stretch, so that the positions' sums run
      // side by side in vector registers.
      const float* x = channel.data();
      for (const auto& taps : p.taps) {
        std::array<float, kStretch> sums{};
        for (size_t m = 0; m < kTapsPerPhase; ++m) {
          for (size_t j = 0; j < n; ++j) sums[j] += taps[m] * x[j + m];
        }
        for (size_t j = 0; j < n; ++j) {
          magnitudes[j] = std::max(magnitudes[j], std::abs(sums[j]));
        }
      }
    }
    peak_ = std::max(peak_, static_cast<double>(largest_magnitude(
                                std::span(magnitudes.data(), n))));
  }
}

}  // namespace kivolt
