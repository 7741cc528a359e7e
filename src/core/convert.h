// Unit conversions and frequency grids: frequency scales (Hz, mel, MIDI,
// octaves, tuning offsets), the time units of framed signals (frames,
// samples, seconds, blocks) and the standard frequency grids.
//
// Everything is evaluated in float32 in the order the formulas are written
// (results are compared bit for bit); integer counts entering a formula are
// converted to float32 first. Pure functions, safe from any thread.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "error/kivolt_error.h"

namespace kivolt {

// Reference pitch of A4 (MIDI note 69) when the caller gives none.
inline constexpr float kDefaultA4Hz = 440.0f;

// Mel scale: HTK form, or the Slaney form (linear below 1 kHz, logarithmic
// above) that the mel filter bank uses by default.
float hz_to_mel(float hz, bool htk);
float mel_to_hz(float mel, bool htk);

// MIDI note number of `hz`; NaN for hz <= 0.
float hz_to_midi(float hz, float a4);
float midi_to_hz(float midi, float a4);
// Octaves above C0 (a4 / 16), with a tuning offset in bins of an octave.
float hz_to_octs(float hz, float tuning, uint64_t bins_per_octave, float a4);
float octs_to_hz(float octs, float tuning, uint64_t bins_per_octave, float a4);
// Tuning offset in bins of an octave between `a4` and 440 Hz, and back.
float a4_to_tuning(float a4, uint64_t bins_per_octave);
float tuning_to_a4(float tuning, uint64_t bins_per_octave);

// float32 -> count: NaN and negatives give 0, values >= 2^64 give 2^64 - 1,
// others truncate toward zero.
uint64_t to_count(float value);

// Element-wise time conversions. Integer products wrap modulo 2^64.
std::vector<uint64_t> frames_to_samples(std::span<const uint64_t> frames,
                                        uint64_t hop_length);
// InvalidParameter "hop_length" for 0 with a non-empty input.
Result<std::vector<uint64_t>> samples_to_frames(
    std::span<const uint64_t> samples, uint64_t hop_length);
std::vector<float> frames_to_time(std::span<const uint64_t> frames, float sr,
                                  uint64_t hop_length);
std::vector<float> samples_to_time(std::span<const uint64_t> samples, float sr);
// floor(t * sr / hop_length) as a count.
std::vector<uint64_t> time_to_frames(std::span<const float> times, float sr,
                                     uint64_t hop_length);
// t * sr rounded half away from zero, as a count.
std::vector<uint64_t> time_to_samples(std::span<const float> times, float sr);
// A block of index b starts at sample b * block_length.
std::vector<uint64_t> blocks_to_samples(std::span<const uint64_t> blocks,
                                        uint64_t block_length);
// InvalidParameter "hop_length" for 0 with a non-empty input.
Result<std::vector<uint64_t>> blocks_to_frames(std::span<const uint64_t> blocks,
                                               uint64_t block_length,
                                               uint64_t hop_length);
std::vector<float> blocks_to_time(std::span<const uint64_t> blocks,
                                  uint64_t block_length, float sr);

// Grids. Zero divisors are not checked: they give IEEE infinities and NaNs.
// A grid larger than memory is refused as InvalidParameter naming its
// size argument.
// Start time in seconds of each of n_frames frames.
Result<std::vector<float>> times_like(uint64_t n_frames, float sr,
                                      uint64_t hop_length);
// Start sample of each of n_frames frames.
Result<std::vector<uint64_t>> samples_like(uint64_t n_frames,
                                           uint64_t hop_length);
// Centre frequency in Hz of each of the n_fft / 2 + 1 FFT bins.
Result<std::vector<float>> fft_frequencies(float sr, uint64_t n_fft);
// n_mels band centres in Hz, equally spaced on the mel scale from fmin to fmax.
Result<std::vector<float>> mel_frequencies(uint64_t n_mels, float fmin,
                                           float fmax, bool htk);
// n_bins geometrically spaced frequencies from fmin, bins_per_octave per octave.
Result<std::vector<float>> cqt_frequencies(uint64_t n_bins, float fmin,
                                           uint64_t bins_per_octave);
// Tempo in BPM of each autocorrelation lag; lag 0 gives 0, not infinity.
Result<std::vector<float>> tempo_frequencies(uint64_t n_bins,
                                             uint64_t hop_length, float sr);
// Tempo in BPM of each of the win_length / 2 + 1 Fourier tempogram bins.
Result<std::vector<float>> fourier_tempo_frequencies(float sr,
                                                     uint64_t win_length,
                                                     uint64_t hop_length);

}  // namespace kivolt
