/*
 * Checks a stream's sample rate and channel count against the limits and describes the first value
 * out of range, or returns empty text when both are within them.
 */
#include "core/audio/stream_limits.h"

#include <charconv>

namespace kivolt {
namespace {

template <typename Real>
std::string rate_problem(Real sample_rate) {
  // Also false for NaN.
  if (sample_rate >= kMinSampleRate && sample_rate <= kMaxSampleRate) {
    return {};
  }
  char text[32];
  // to_chars writes the shortest text that reads back as the same value, so a float rate is named
  // as the float it is; NaN fails the range test and is named here too.
  const auto written = std::to_chars(text, text + sizeof(text), sample_rate);
  return "sample rate " + std::string(text, written.ptr) + " Hz outside " +
         std::to_string(kMinSampleRate) + ".." +
         std::to_string(kMaxSampleRate) + " Hz";
}

}  // namespace

std::string sample_rate_problem(double sample_rate) {
  return rate_problem(sample_rate);
}

std::string sample_rate_problem(float sample_rate) {
  return rate_problem(sample_rate);
}

std::string stream_shape_problem(uint64_t sample_rate, uint64_t channels) {
  std::string problem = sample_rate_problem(static_cast<double>(sample_rate));
  if (!problem.empty()) return problem;
  if (channels < 1 || channels > kMaxChannels) {
    return "channel count " + std::to_string(channels) + " outside 1.." +
           std::to_string(kMaxChannels);
  }
  return {};
}

}  // namespace kivolt
