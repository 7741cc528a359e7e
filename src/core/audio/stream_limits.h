// The sample rates and channel counts a decoded stream may have.
//
// Both come from a file's header, and one flipped byte turns 44100 Hz into
// 2^31 Hz or 7 Hz and stereo into 255 channels. Such values are not exotic
// recordings but damage, and they are expensive: converting 7 Hz to 22050 Hz
// multiplies the samples by 3150, and a rate of 2^31 Hz needs resampler
// chunks of billions of samples. So both readers refuse them before anything
// is sized from them, and the module refuses such rates of a signal it is
// given.
//
// Thread safety: pure functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kivolt {

// 1 kHz is below every audio codec's lowest rate (telephony uses 8 kHz,
// AAC's lowest is 7350 Hz) and keeps upsampling to any analysis rate below
// a factor of 3072; 3072 kHz is 64 × 48 kHz, above DSD64 carried as PCM
// (2822.4 kHz) and four times the fastest PCM converters (768 kHz).
inline constexpr uint32_t kMinSampleRate = 1000;
inline constexpr uint32_t kMaxSampleRate = 3'072'000;

// Far above any production layout (22.2 surround has 24 channels, a MADI
// link 64, seventh-order ambisonics 64).
inline constexpr size_t kMaxChannels = 512;

// Empty when `sample_rate` is within the limits above, otherwise the reason
// naming it, e.g. "sample rate 7 Hz outside 1000..3072000 Hz". The rate of a
// signal a caller hands over is held to the same limits as a file's.
std::string sample_rate_problem(double sample_rate);
// The same for a rate given as a float32, named by its own shortest text.
std::string sample_rate_problem(float sample_rate);

// Empty when `sample_rate` and `channels` are within the limits above,
// otherwise the reason naming the offending value (sample_rate_problem's, or
// "channel count 600 outside 1..512").
std::string stream_shape_problem(uint64_t sample_rate, uint64_t channels);

}  // namespace kivolt
