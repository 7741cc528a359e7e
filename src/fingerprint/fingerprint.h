// The acoustic fingerprint of a recording, after Haitsma and Kalker ("A
// Highly Robust Audio Fingerprinting System", ISMIR 2002): one 32-bit
// sub-fingerprint per 1378-sample hop of the audio at 11025 Hz, bit k telling
// whether the log-energy difference between bands k and k + 1 (33 bands from
// 300 to 2000 Hz) grew from one frame to the next. Small time offsets, level
// changes and lossy re-encoding flip only a minority of the bits, so two
// copies of one recording are found by their bit error rate
// (fingerprint/match.h); the text form stored in analysis dicts is in
// fingerprint/base64.h.
//
// Thread safety: compute is reentrant; it spreads the frames over the worker
// pool and assembles the result on the calling thread, so the result does not
// depend on scheduling.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kivolt {

// Sub-fingerprints in time order, one per hop after the first frame; bit k
// (bit 0 least significant) of word j compares bands k, k + 1 of frames
// j, j + 1. May be empty.
using Fingerprint = std::vector<uint32_t>;

namespace fingerprint {

// The rate every signal is brought to before framing, in Hz.
inline constexpr uint32_t kSampleRate = 11025;
// Frame length and hop, in samples at kSampleRate.
inline constexpr size_t kFrameLength = 2048;
inline constexpr size_t kHop = 1378;
// The shortest signal (samples at kSampleRate) that has a sub-fingerprint:
// two frames.
inline constexpr size_t kMinSamples = kFrameLength + kHop;

// The fingerprint of the mono signal `signal` sampled at `sample_rate` Hz:
// (n - 2048) / 1378 words for n >= 3426 samples after resampling to
// 11025 Hz. Never fails: a signal that is too short, or that cannot be
// resampled (a rate of 0) or transformed, gives an empty fingerprint.
Fingerprint compute(std::span<const float> signal, uint32_t sample_rate);

// compute of a signal already at kSampleRate.
Fingerprint compute_at_sample_rate(std::span<const float> samples);

}  // namespace fingerprint
}  // namespace kivolt
