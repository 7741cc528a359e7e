// Pulse clarity: how strongly the onset envelope repeats at the beat period,
// as the normalised autocorrelation of the envelope (its mean removed) at a
// lag of one beat. Near 1 for music with a steady pulse; near 0 for noise,
// sustained tones and silence, where a beat tracker still reports a tempo.
//
// Thread safety: pure function.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace kivolt {

// The largest normalised autocorrelation of `onset_envelope` (frames of
// `hop_length` samples at `sr`) at the lags within a frame of one beat at
// `bpm`, in [0, 1]; 0 for a tempo of 0 or an envelope that does not vary.
float pulse_clarity(std::span<const float> onset_envelope, float bpm,
                    uint32_t sr, size_t hop_length);

}  // namespace kivolt
