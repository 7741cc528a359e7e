#include "core/convert.h"

#include "bindings/core/convert.h"
#include "bindings/error/kivolt_error.h"
#include "bindings/frame/results.h"

namespace kivolt::py::wrappers {
namespace {

using U64s = std::vector<uint64_t>;

}  // namespace

PyObject* hz_to_mel(Args& args) {
  float freq;
  bool htk;
  if (!args.get(freq, htk)) return nullptr;
  return to_python(kivolt::hz_to_mel(freq, htk));
}

PyObject* mel_to_hz(Args& args) {
  float mel;
  bool htk;
  if (!args.get(mel, htk)) return nullptr;
  return to_python(kivolt::mel_to_hz(mel, htk));
}

PyObject* hz_to_midi(Args& args) {
  float freq;
  std::optional<float> a4;
  if (!args.get(freq, a4)) return nullptr;
  return to_python(kivolt::hz_to_midi(freq, a4.value_or(kDefaultA4Hz)));
}

PyObject* midi_to_hz(Args& args) {
  float midi;
  std::optional<float> a4;
  if (!args.get(midi, a4)) return nullptr;
  return to_python(kivolt::midi_to_hz(midi, a4.value_or(kDefaultA4Hz)));
}

PyObject* hz_to_octs(Args& args) {
  float freq, tuning;
  uint64_t bins_per_octave;
  std::optional<float> a4;
  if (!args.get(freq, tuning, bins_per_octave, a4)) return nullptr;
  return to_python(kivolt::hz_to_octs(freq, tuning, bins_per_octave,
                                      a4.value_or(kDefaultA4Hz)));
}

PyObject* octs_to_hz(Args& args) {
  float octs, tuning;
  uint64_t bins_per_octave;
  std::optional<float> a4;
  if (!args.get(octs, tuning, bins_per_octave, a4)) return nullptr;
  return to_python(kivolt::octs_to_hz(octs, tuning, bins_per_octave,
                                      a4.value_or(kDefaultA4Hz)));
}

PyObject* A4_to_tuning(Args& args) {
  float a4;
  uint64_t bins_per_octave;
  if (!args.get(a4, bins_per_octave)) return nullptr;
  return to_python(kivolt::a4_to_tuning(a4, bins_per_octave));
}

PyObject* tuning_to_A4(Args& args) {
  float tuning;
  uint64_t bins_per_octave;
  if (!args.get(tuning, bins_per_octave)) return nullptr;
  return to_python(kivolt::tuning_to_a4(tuning, bins_per_octave));
}

PyObject* fft_frequencies(Args& args) {
  float sr;
  uint64_t n_fft;
  if (!args.get(sr, n_fft)) return nullptr;
  return new_array(kivolt::fft_frequencies(sr, n_fft));
}

PyObject* mel_frequencies(Args& args) {
  uint64_t n_mels;
  float fmin, fmax;
  bool htk;
  if (!args.get(n_mels, fmin, fmax, htk)) return nullptr;
  return new_array(kivolt::mel_frequencies(n_mels, fmin, fmax, htk));
}

PyObject* cqt_frequencies(Args& args) {
  uint64_t n_bins, bins_per_octave;
  float fmin;
  if (!args.get(n_bins, fmin, bins_per_octave)) return nullptr;
  return new_array(kivolt::cqt_frequencies(n_bins, fmin, bins_per_octave));
}

PyObject* tempo_frequencies(Args& args) {
  uint64_t n_bins, hop_length;
  float sr;
  if (!args.get(n_bins, hop_length, sr)) return nullptr;
  return new_array(kivolt::tempo_frequencies(n_bins, hop_length, sr));
}

PyObject* fourier_tempo_frequencies(Args& args) {
  float sr;
  uint64_t win_length, hop_length;
  if (!args.get(sr, win_length, hop_length)) return nullptr;
  return new_array(
      kivolt::fourier_tempo_frequencies(sr, win_length, hop_length));
}

PyObject* frames_to_samples(Args& args) {
  U64s frames;
  uint64_t hop_length;
  if (!args.get(frames, hop_length)) return nullptr;
  return to_list(kivolt::frames_to_samples(frames, hop_length));
}

PyObject* frames_to_time(Args& args) {
  U64s frames;
  float sr;
  uint64_t hop_length;
  if (!args.get(frames, sr, hop_length)) return nullptr;
  return to_list(kivolt::frames_to_time(frames, sr, hop_length));
}

PyObject* samples_to_frames(Args& args) {
  U64s samples;
  uint64_t hop_length;
  if (!args.get(samples, hop_length)) return nullptr;
  return convert_result(kivolt::samples_to_frames(samples, hop_length),
                        as_list);
}

PyObject* samples_to_time(Args& args) {
  U64s samples;
  float sr;
  if (!args.get(samples, sr)) return nullptr;
  return to_list(kivolt::samples_to_time(samples, sr));
}

PyObject* time_to_frames(Args& args) {
  std::vector<float> times;
  float sr;
  uint64_t hop_length;
  if (!args.get(times, sr, hop_length)) return nullptr;
  return to_list(kivolt::time_to_frames(times, sr, hop_length));
}

PyObject* time_to_samples(Args& args) {
  std::vector<float> times;
  float sr;
  if (!args.get(times, sr)) return nullptr;
  return to_list(kivolt::time_to_samples(times, sr));
}

PyObject* blocks_to_frames(Args& args) {
  U64s blocks;
  uint64_t block_length, hop_length;
  if (!args.get(blocks, block_length, hop_length)) return nullptr;
  return convert_result(
      kivolt::blocks_to_frames(blocks, block_length, hop_length), as_list);
}

PyObject* blocks_to_samples(Args& args) {
  U64s blocks;
  uint64_t block_length;
  if (!args.get(blocks, block_length)) return nullptr;
  return to_list(kivolt::blocks_to_samples(blocks, block_length));
}

PyObject* blocks_to_time(Args& args) {
  U64s blocks;
  uint64_t block_length;
  float sr;
  if (!args.get(blocks, block_length, sr)) return nullptr;
  return to_list(kivolt::blocks_to_time(blocks, block_length, sr));
}

PyObject* samples_like(Args& args) {
  uint64_t n_frames, hop_length;
  if (!args.get(n_frames, hop_length)) return nullptr;
  return new_array(kivolt::samples_like(n_frames, hop_length));
}

PyObject* times_like(Args& args) {
  uint64_t n_frames, hop_length;
  float sr;
  if (!args.get(n_frames, sr, hop_length)) return nullptr;
  return new_array(kivolt::times_like(n_frames, sr, hop_length));
}

}  // namespace kivolt::py::wrappers
