/*
 * Buffers interleaved frames behind a lead of earlier frames and scans them for peaks once the
 * frames each position reads after it have arrived. Each full batch is K-weighted into 100 ms mean
 * squares, and its last lead's worth of frames moves to the front. finish filters the part-batch
 * padded with silence, then gates 400 ms windows for integrated loudness and passes 3 s windows to
 * the range.
 */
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
// Steps filtered as one lane of the K-weighting: a longer segment spends
// less of its time warming up, and holds more samples back.
constexpr size_t kMostStepsPerSegment = 20;

double loudness(double mean_square) {
  return -0.691 + 10.0 * std::log10(mean_square);
}

std::vector<double> channel_weights(size_t channels) {
  std::vector<double> weights(channels, 1.0);
  // Five channels weigh channels 3 and 4 by 1.41; six weigh channels 4 and 5 by 1.41 and zero
  // channel 3.
  if (channels == 5 || channels == 6) {
    weights[channels - 2] = weights[channels - 1] = kSurroundWeight;
  }
  if (channels == 6) weights[3] = 0.0;
  return weights;
}

// The mean square of each window of `length` steps, every step.
std::vector<double> windows(const std::vector<double>& steps, size_t length) {
  std::vector<double> out;
  // A running sum gives steps.size() - length + 1 windows, for example 7 windows from 10 steps of
  // length 4.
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
    // A zero block is skipped before log10, which would give minus infinity for it.
    if (block > 0.0 && loudness(block) > kAbsoluteGateLufs) {
      total += block;
      ++count;
    }
  }
  if (count == 0) return std::nullopt;
  // The mean is taken over energies: if the blocks that pass average -20 LUFS, the gate lies at
  // -30 LUFS.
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

// Segments filtered together: one per round of the filter's lanes.
size_t segments_per_batch(size_t channels) {
  // Two channels give 4 segments per round and three give 2. More than eight channels give 1,
  // which the filter spreads over several rounds.
  return std::max<size_t>(KWeighting::kLanes / channels, 1);
}

}  // namespace

// At 48 kHz stereo with 1 MiB, a step is 4800 frames and each of the 4 segments gets 6 steps
// (1048576 / 153600 rounds down to 6), so a batch holds 115200 frames. The lead is at least the
// filter's warm-up and the 11 frames the peak filter reads around a position.
R128Meter::R128Meter(uint32_t sample_rate, size_t channels,
                     size_t batch_bytes)
    : channels_(std::max<size_t>(channels, 1)),
      frames_per_step_(std::max<size_t>((sample_rate + 5) / 10, 1)),
      segment_steps_(std::clamp<size_t>(
          batch_bytes / (segments_per_batch(channels_) * frames_per_step_ *
                         channels_ * sizeof(float)),
          1, kMostStepsPerSegment)),
      segment_frames_(segment_steps_ * frames_per_step_),
      batch_frames_(segments_per_batch(channels_) * segment_frames_),
      filter_(sample_rate, channel_weights(channels_)),
      lead_(std::max(filter_.warmup_frames(),
                     TruePeak::kReachBefore + TruePeak::kReachAfter)),
      pending_((lead_ + batch_frames_) * channels_, 0.0f),
      filled_(lead_),
      peaks_from_(lead_) {}

void R128Meter::add(std::span<const float> frames) {
  const size_t capacity = lead_ + batch_frames_;
  const float* from = frames.data();
  for (size_t count = frames.size() / channels_; count > 0;) {
    const size_t taken = std::min(count, capacity - filled_);
    std::copy_n(from, taken * channels_, pending_.data() + filled_ * channels_);
    from += taken * channels_;
    count -= taken;
    filled_ += taken;
    // Positions are scanned only up to kReachAfter frames before the end, because each position
    // reads that many frames after it.
    if (filled_ >= peaks_from_ + TruePeak::kReachAfter) {
      const size_t end = filled_ - TruePeak::kReachAfter;
      peaks_.scan(pending_.data(), peaks_from_, end, channels_);
      peaks_from_ = end;
    }
    if (filled_ == capacity) filter_batch();
  }
}

void R128Meter::filter_batch() {
  filter_segments(pending_, segments_per_batch(channels_), segment_steps_,
                  steps_);
  // The filtered frames go; the last warm-up's worth stays before the next
  // ones, and with it the frames the peaks' next positions read before
  // them.
  std::copy(pending_.begin() + static_cast<ptrdiff_t>(batch_frames_ * channels_),
            pending_.begin() + static_cast<ptrdiff_t>(filled_ * channels_),
            pending_.begin());
  // If the scan has reached capacity - kReachAfter, the shift leaves peaks_from_ at lead_ -
  // kReachAfter. That still leaves at least kReachBefore frames before it, since the lead covers
  // both reaches.
  filled_ -= batch_frames_;
  peaks_from_ -= batch_frames_;
}

void R128Meter::filter_segments(std::span<const float> pending,
                                 size_t segments, size_t last_steps,
                                 std::vector<double>& steps) const {
  std::vector<KWeightedSegment> layout;
  for (size_t i = 0; i < segments; ++i) {
    layout.push_back({lead_ + i * segment_frames_,
                      i + 1 == segments ? last_steps : segment_steps_});
  }
  const size_t first = steps.size();
  filter_.segment_energies(pending, layout, frames_per_step_, steps);
  for (size_t i = first; i < steps.size(); ++i) {
    steps[i] /= static_cast<double>(frames_per_step_);
  }
}

R128Values R128Meter::finish() const {
  // The whole steps still pending, in segments padded with silence.
  std::vector<double> steps = steps_;
  const size_t pending_frames = filled_;
  // A trailing part-step is left out of the loudness, but the peak scan below still reads it.
  const size_t whole_steps = (pending_frames - lead_) / frames_per_step_;
  const size_t segments =
      (whole_steps + segment_steps_ - 1) / segment_steps_;
  std::vector<float> padded(
      pending_.begin(),
      pending_.begin() + static_cast<ptrdiff_t>(filled_ * channels_));
  // The padding covers the last segment's full length, which the filter reads, and the frames the
  // peak filter reads after the last position.
  padded.resize(std::max(lead_ + segments * segment_frames_,
                         pending_frames + TruePeak::kReachAfter) *
                    channels_,
                0.0f);
  if (whole_steps > 0) {
    // With 6 steps per segment and 14 whole steps, 3 segments are filtered, and the last of them
    // is 2 steps long.
    filter_segments(padded, segments,
                    whole_steps - (segments - 1) * segment_steps_, steps);
  }
  TruePeak peaks = peaks_;
  peaks.scan(padded.data(), peaks_from_, pending_frames, channels_);
  R128Values values;
  values.integrated_lufs = gated_loudness(windows(steps, kStepsPerBlock));
  std::vector<double> short_term;
  for (double window : windows(steps, kStepsPerWindow)) {
    // A silent window becomes minus infinity, which the range's absolute gate then drops.
    short_term.push_back(window > 0.0 ? loudness(window) : -HUGE_VAL);
  }
  values.loudness_range_lu = loudness_range_lu(short_term);
  values.true_peak = peaks.true_peak();
  values.sample_peak = peaks.sample_peak();
  return values;
}

}  // namespace kivolt
