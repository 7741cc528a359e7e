/*
 * Converts between frequency scales and between the time units of framed signals, and builds
 * frequency grids, all with float32 formulas. Each scale pair shares the constants below, so one
 * inverts the other up to float rounding. Integer inputs pass through f32 and float-to-count
 * results through to_count. The two integer divisions by hop_length report a zero hop through
 * zero_hop_length. Grids check their size with checked_count before any vector is built.
 */
#include "core/convert.h"

#include <cmath>
#include <limits>

#include "util/size_limit.h"

namespace kivolt {
namespace {

constexpr float kHtkMelFactor = 2595.0f;
constexpr float kHtkMelBreakHz = 700.0f;
// Slaney: 200/3 Hz per mel below 1 kHz, then log steps of ln(6.4)/27 per mel.
constexpr float kSlaneyHzPerMel = 66.666664f;
constexpr float kSlaneyBreakHz = 1000.0f;
constexpr float kSlaneyBreakMel = 15.0f;
constexpr float kSlaneyLogStep = 0.068751775f;
// Octaves are counted from a4 / 16, four octaves below the reference A4.
constexpr float kOctaveOriginRatio = 0.0625f;
constexpr float kA4Midi = 69.0f;
constexpr float kSecondsPerMinute = 60.0f;

float f32(uint64_t v) { return static_cast<float>(v); }

// The divisor of the integer conversions; an empty input divides nothing.
KivoltError zero_hop_length() {
  return KivoltError::invalid_parameter("hop_length", "must be > 0");
}

}  // namespace

float hz_to_mel(float hz, bool htk) {
  if (htk) return kHtkMelFactor * std::log10(1.0f + hz / kHtkMelBreakHz);
  // Slaney linear part: 500 Hz gives 500 / 66.666664 = 7.5 mel; at 1000 Hz both branches give 15
  // mel, so the scale is continuous at the break.
  if (hz < kSlaneyBreakHz) return hz / kSlaneyHzPerMel;
  return std::log(hz / kSlaneyBreakHz) / kSlaneyLogStep + kSlaneyBreakMel;
}

float mel_to_hz(float mel, bool htk) {
  if (htk) {
    return (std::pow(10.0f, mel / kHtkMelFactor) - 1.0f) * kHtkMelBreakHz;
  }
  // 15 mel is the mel value of the 1 kHz break, so 15 mel gives exp(0) * 1000 = 1000 Hz.
  if (mel < kSlaneyBreakMel) return mel * kSlaneyHzPerMel;
  return std::exp((mel - kSlaneyBreakMel) * kSlaneyLogStep) * kSlaneyBreakHz;
}

float hz_to_midi(float hz, float a4) {
  // The negated test also sends NaN input to the NaN result, since NaN > 0 is false.
  if (!(hz > 0.0f)) return std::numeric_limits<float>::quiet_NaN();
  // 880 Hz with a4 = 440 gives log2(2) * 12 + 69 = 81.
  return std::log2(hz / a4) * 12.0f + kA4Midi;
}

float midi_to_hz(float midi, float a4) {
  return std::exp2((midi - kA4Midi) / 12.0f) * a4;
}

float hz_to_octs(float hz, float tuning, uint64_t bins_per_octave, float a4) {
  // With tuning 0 and a4 = 440 the origin is 27.5 Hz, so 440 Hz is 4 octaves.
  const float origin = (std::exp2(tuning / f32(bins_per_octave)) * a4) * kOctaveOriginRatio;
  return std::log2(hz / origin);
}

float octs_to_hz(float octs, float tuning, uint64_t bins_per_octave, float a4) {
  const float origin = (std::exp2(tuning / f32(bins_per_octave)) * a4) * kOctaveOriginRatio;
  return std::exp2(octs) * origin;
}

float a4_to_tuning(float a4, uint64_t bins_per_octave) {
  // a4 = 880 with 12 bins per octave gives log2(2) * 12 = 12 bins.
  return std::log2(a4 / kDefaultA4Hz) * f32(bins_per_octave);
}

float tuning_to_a4(float tuning, uint64_t bins_per_octave) {
  return std::exp2(tuning / f32(bins_per_octave)) * kDefaultA4Hz;
}

uint64_t to_count(float value) {
  if (!(value > 0.0f)) return 0;
  // The literal is 2^64, which float represents exactly; converting a float at or above it to
  // uint64_t is undefined in C++, so it is clamped first.
  if (value >= 18446744073709551616.0f) {
    return std::numeric_limits<uint64_t>::max();
  }
  return static_cast<uint64_t>(value);
}

std::vector<uint64_t> frames_to_samples(std::span<const uint64_t> frames,
                                        uint64_t hop_length) {
  std::vector<uint64_t> out;
  out.reserve(frames.size());
  for (uint64_t f : frames) out.push_back(f * hop_length);
  return out;
}

Result<std::vector<uint64_t>> samples_to_frames(
    std::span<const uint64_t> samples, uint64_t hop_length) {
  // An empty input returns an empty vector even with a zero hop, since nothing is divided. Samples
  // {1024, 1500} with hop 512 give {2, 2}.
  if (hop_length == 0 && !samples.empty()) return zero_hop_length();
  std::vector<uint64_t> out;
  out.reserve(samples.size());
  for (uint64_t s : samples) out.push_back(s / hop_length);
  return out;
}

std::vector<float> frames_to_time(std::span<const uint64_t> frames, float sr,
                                  uint64_t hop_length) {
  std::vector<float> out;
  out.reserve(frames.size());
  // Both counts become float32 before the multiply: frame 10, hop 512, sr 22050 gives 5120 /
  // 22050, about 0.2322 s.
  for (uint64_t f : frames) out.push_back((f32(f) * f32(hop_length)) / sr);
  return out;
}

std::vector<float> samples_to_time(std::span<const uint64_t> samples,
                                   float sr) {
  std::vector<float> out;
  out.reserve(samples.size());
  for (uint64_t s : samples) out.push_back(f32(s) / sr);
  return out;
}

std::vector<uint64_t> time_to_frames(std::span<const float> times, float sr,
                                     uint64_t hop_length) {
  std::vector<uint64_t> out;
  out.reserve(times.size());
  for (float t : times) {
    // t = 1.0, sr = 22050, hop 512: 22050 / 512 = 43.07, floored to frame 43; negative or NaN
    // results become 0 in to_count.
    out.push_back(to_count(std::floor((t * sr) / f32(hop_length))));
  }
  return out;
}

std::vector<uint64_t> time_to_samples(std::span<const float> times, float sr) {
  std::vector<uint64_t> out;
  out.reserve(times.size());
  // std::round rounds halves away from zero: t * sr = 1.5 gives 2.
  for (float t : times) out.push_back(to_count(std::round(t * sr)));
  return out;
}

std::vector<uint64_t> blocks_to_samples(std::span<const uint64_t> blocks,
                                        uint64_t block_length) {
  return frames_to_samples(blocks, block_length);
}

Result<std::vector<uint64_t>> blocks_to_frames(std::span<const uint64_t> blocks,
                                               uint64_t block_length,
                                               uint64_t hop_length) {
  if (hop_length == 0 && !blocks.empty()) return zero_hop_length();
  std::vector<uint64_t> out;
  out.reserve(blocks.size());
  // The product is taken in integers, so it wraps before the division; block_length 2048, block 3
  // and hop 512 give 6144 / 512 = 12.
  for (uint64_t b : blocks) out.push_back((block_length * b) / hop_length);
  return out;
}

std::vector<float> blocks_to_time(std::span<const uint64_t> blocks,
                                  uint64_t block_length, float sr) {
  std::vector<float> out;
  out.reserve(blocks.size());
  for (uint64_t b : blocks) out.push_back((f32(b) * f32(block_length)) / sr);
  return out;
}

Result<std::vector<float>> times_like(uint64_t n_frames, float sr,
                                      uint64_t hop_length) {
  KV_TRY(checked_count("n_frames", {n_frames}, sizeof(float)));
  std::vector<float> out(n_frames);
  for (uint64_t i = 0; i < n_frames; ++i) {
    out[i] = (f32(i) * f32(hop_length)) / sr;
  }
  return out;
}

Result<std::vector<uint64_t>> samples_like(uint64_t n_frames,
                                           uint64_t hop_length) {
  KV_TRY(checked_count("n_frames", {n_frames}, sizeof(uint64_t)));
  std::vector<uint64_t> out(n_frames);
  for (uint64_t i = 0; i < n_frames; ++i) out[i] = i * hop_length;
  return out;
}

Result<std::vector<float>> fft_frequencies(float sr, uint64_t n_fft) {
  // The values, and their copy into the caller's array.
  KV_TRY(checked_count("n_fft", {n_fft / 2 + 1, 2}, sizeof(float)));
  // n_fft 2048 at 22050 Hz gives 1025 bins, from 0 up to 1024 * 22050 / 2048 = 11025 Hz.
  std::vector<float> out(n_fft / 2 + 1);
  for (uint64_t i = 0; i < out.size(); ++i) {
    out[i] = (f32(i) * sr) / f32(n_fft);
  }
  return out;
}

Result<std::vector<float>> mel_frequencies(uint64_t n_mels, float fmin,
                                           float fmax, bool htk) {
  KV_TRY(checked_count("n_mels", {n_mels}, sizeof(float)));
  const float min_mel = hz_to_mel(fmin, htk);
  const float max_mel = hz_to_mel(fmax, htk);
  const float range = max_mel - min_mel;
  // A single band would divide by n_mels - 1 = 0; dividing by 1 instead makes it fmin. Three bands
  // give fmin, the mel midpoint and fmax.
  const float denominator = n_mels > 1 ? f32(n_mels - 1) : 1.0f;
  std::vector<float> out(n_mels);
  for (uint64_t i = 0; i < n_mels; ++i) {
    out[i] = mel_to_hz((f32(i) * range) / denominator + min_mel, htk);
  }
  return out;
}

Result<std::vector<float>> cqt_frequencies(uint64_t n_bins, float fmin,
                                           uint64_t bins_per_octave) {
  KV_TRY(checked_count("n_bins", {n_bins}, sizeof(float)));
  std::vector<float> out(n_bins);
  for (uint64_t i = 0; i < n_bins; ++i) {
    // fmin 32.7 with 12 bins per octave: bin 12 is 2 * 32.7 = 65.4 Hz.
    out[i] = std::exp2(f32(i) / f32(bins_per_octave)) * fmin;
  }
  return out;
}

Result<std::vector<float>> tempo_frequencies(uint64_t n_bins,
                                             uint64_t hop_length, float sr) {
  KV_TRY(checked_count("n_bins", {n_bins}, sizeof(float)));
  std::vector<float> out(n_bins);
  const float frames_per_minute_times_hop = sr * kSecondsPerMinute;
  // Starting at lag 1 leaves out[0] at the vector's zero. With sr 22050 and hop 512, lag 1 is
  // 1323000 / 512, about 2584 BPM.
  for (uint64_t i = 1; i < n_bins; ++i) {
    out[i] = frames_per_minute_times_hop / (f32(i) * f32(hop_length));
  }
  return out;
}

Result<std::vector<float>> fourier_tempo_frequencies(float sr,
                                                     uint64_t win_length,
                                                     uint64_t hop_length) {
  KV_TRY(checked_count("win_length", {win_length / 2 + 1}, sizeof(float)));
  std::vector<float> out(win_length / 2 + 1);
  for (uint64_t i = 0; i < out.size(); ++i) {
    // sr 22050, hop 512, win_length 384: bin 1 is 1323000 / 196608, about 6.73 BPM.
    out[i] = ((f32(i) * sr) * kSecondsPerMinute) /
             (f32(hop_length) * f32(win_length));
  }
  return out;
}

}  // namespace kivolt
