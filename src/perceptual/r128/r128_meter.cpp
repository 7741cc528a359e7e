#include "perceptual/r128/r128_meter.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "perceptual/r128/loudness_range.h"

namespace kivolt {
namespace {

constexpr size_t kStepsPerBlock = 4;    // 400 ms
constexpr size_t kStepsPerWindow = 30;  // 3 s
constexpr double kAbsoluteGateLufs = -70.0;
constexpr double kRelativeGateLu = -10.0;
constexpr double kSurroundWeight = 1.41;

double loudness(double mean_square) {
  return -0.691 + 10.0 * std::log10(mean_square);
}

std::vector<double> channel_weights(size_t channels) {
  std::vector<double> weights(channels, 1.0);
  if (channels == 5 || channels == 6) {
    weights[channels - 2] = weights[channels - 1] = kSurroundWeight;
  }
  if (channels == 6) weights[3] = 0.0;
  return weights;
}

// The mean square of each window of `length` steps, every step.
std::vector<double> windows(const std::vector<double>& steps, size_t length) {
  std::vector<double> out;
  if (steps.size() < length) return out;
  double sum = std::accumulate(steps.begin(), steps.begin() + length, 0.0);
  out.push_back(sum / static_cast<double>(length));
  for (size_t i = length; i < steps.size(); ++i) {
    sum += steps[i] - steps[i - length];
    out.push_back(sum / static_cast<double>(length));
  }
  return out;
}

std::optional<double> gated_loudness(const std::vector<double>& blocks) {
  double total = 0.0;
  size_t count = 0;
  for (double block : blocks) {
    if (block > 0.0 && loudness(block) > kAbsoluteGateLufs) {
      total += block;
      ++count;
    }
  }
  if (count == 0) return std::nullopt;
  const double gate = loudness(total / static_cast<double>(count)) +
                      kRelativeGateLu;
  total = 0.0;
  count = 0;
  for (double block : blocks) {
    if (block > 0.0 && loudness(block) > kAbsoluteGateLufs &&
        loudness(block) > gate) {
      total += block;
      ++count;
    }
  }
  if (count == 0) return std::nullopt;
  return loudness(total / static_cast<double>(count));
}

}  // namespace

R128Meter::R128Meter(uint32_t sample_rate, size_t channels)
    : channels_(std::max<size_t>(channels, 1)),
      frames_per_step_(std::max<size_t>((sample_rate + 5) / 10, 1)),
      filter_(sample_rate, channel_weights(channels_)),
      peaks_(channels_) {}

void R128Meter::add(std::span<const float> frames) {
  const size_t count = frames.size() / channels_;
  size_t done = 0;
  // Cut at every 100 ms mark, where a step's energy is complete.
  while (done < count) {
    const size_t piece =
        std::min(count - done, frames_per_step_ - step_frames_);
    add_piece(frames.data() + done * channels_, piece);
    done += piece;
  }
}

void R128Meter::add_piece(const float* frames, size_t count) {
  step_energy_ += filter_.energy(frames, count);
  for (size_t c = 0; c < channels_; ++c) {
    peaks_[c].add(frames + c, count, channels_);
  }
  step_frames_ += count;
  if (step_frames_ == frames_per_step_) {
    steps_.push_back(step_energy_ / static_cast<double>(frames_per_step_));
    step_energy_ = 0.0;
    step_frames_ = 0;
  }
}

R128Values R128Meter::finish() const {
  R128Values values;
  values.integrated_lufs = gated_loudness(windows(steps_, kStepsPerBlock));
  std::vector<double> short_term;
  for (double window : windows(steps_, kStepsPerWindow)) {
    short_term.push_back(window > 0.0 ? loudness(window) : -HUGE_VAL);
  }
  values.loudness_range_lu = loudness_range_lu(short_term);
  for (const TruePeak& peak : peaks_) {
    values.true_peak = std::max(values.true_peak, peak.finish());
    values.sample_peak = std::max(values.sample_peak, peak.sample_peak());
  }
  return values;
}

}  // namespace kivolt
