#include "perceptual/r128/r128_meter.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "perceptual/r128/loudness_range.h"

namespace kivolt {
namespace {

constexpr int kModes = EBUR128_MODE_I | EBUR128_MODE_S |
                       EBUR128_MODE_TRUE_PEAK | EBUR128_MODE_SAMPLE_PEAK;

}  // namespace

void R128Meter::Release::operator()(ebur128_state* state) const {
  ebur128_destroy(&state);
}

Result<R128Meter> R128Meter::create(uint32_t sample_rate, size_t channels) {
  ebur128_state* state =
      channels == 0 || channels > 64
          ? nullptr
          : ebur128_init(static_cast<unsigned>(channels), sample_rate, kModes);
  if (state == nullptr) {
    return KivoltError::invalid_parameter(
        "audio", "EBU R128 cannot be measured on " + std::to_string(channels) +
                     " channels at " + std::to_string(sample_rate) + " Hz");
  }
  return R128Meter(state, sample_rate, channels);
}

R128Meter::R128Meter(ebur128_state* state, uint32_t sample_rate,
                     size_t channels)
    : state_(state),
      channels_(channels),
      // The block length libebur128 itself uses for 100 ms.
      frames_per_reading_((sample_rate + 5) / 10),
      frames_per_window_(30 * frames_per_reading_) {}

void R128Meter::add(std::span<const float> frames) {
  const size_t count = frames.size() / channels_;
  size_t done = 0;
  // Fed up to each 100 ms mark, so that the short-term loudness is read at
  // every one, as the loudness range wants it.
  while (done < count) {
    const size_t piece =
        std::min(count - done, frames_per_reading_ - since_reading_);
    add_piece(frames.data() + done * channels_, piece);
    done += piece;
  }
}

void R128Meter::add_piece(const float* frames, size_t count) {
  ebur128_add_frames_float(state_.get(), frames, count);
  frames_added_ += count;
  since_reading_ += count;
  if (since_reading_ < frames_per_reading_) return;
  since_reading_ = 0;
  double lufs = 0.0;
  if (frames_added_ >= frames_per_window_ &&
      ebur128_loudness_shortterm(state_.get(), &lufs) == EBUR128_SUCCESS) {
    short_term_.push_back(lufs);
  }
}

R128Values R128Meter::finish() const {
  R128Values values;
  double integrated = 0.0;
  if (ebur128_loudness_global(state_.get(), &integrated) == EBUR128_SUCCESS &&
      std::isfinite(integrated)) {
    values.integrated_lufs = integrated;
  }
  values.loudness_range_lu = loudness_range_lu(short_term_);
  for (size_t c = 0; c < channels_; ++c) {
    double peak = 0.0;
    const auto channel = static_cast<unsigned>(c);
    if (ebur128_true_peak(state_.get(), channel, &peak) == EBUR128_SUCCESS) {
      values.true_peak = std::max(values.true_peak, peak);
    }
    if (ebur128_sample_peak(state_.get(), channel, &peak) == EBUR128_SUCCESS) {
      values.sample_peak = std::max(values.sample_peak, peak);
    }
  }
  // The interpolated signal passes through every sample.
  values.true_peak = std::max(values.true_peak, values.sample_peak);
  return values;
}

}  // namespace kivolt
