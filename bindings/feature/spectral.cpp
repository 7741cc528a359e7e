/*
 * Wraps the frame-wise spectral features: each wrapper fills locals from its bound arguments with
 * args.get and returns null if that fails. It then calls the library feature with the optional
 * signal and spectrogram and hands the result to convert_result, which raises the library failure
 * or returns it through as_array. The `y` and `S` inputs travel together in SignalOrSpectrogram,
 * and whether one or both must be given is left to the library.
 */
#include "feature/spectral.h"

#include "bindings/error/kivolt_error.h"
#include "bindings/feature/spectral.h"
#include "bindings/frame/results.h"

namespace kivolt::py::wrappers {
namespace {

// The optional `y` and `S` arguments every feature takes first.
struct SignalOrSpectrogram {
  std::optional<FloatArray1> y;
  std::optional<FloatArray2> s;

  // The views it returns point into `y` and `s`, so `in` must outlive the library call, as it does
  // by living in each wrapper's frame.
  OptionalSignal signal() const { return optional_span(y); }
  OptionalSpectrogram spectrogram() const {
    // An absent `S` becomes nullopt rather than an empty view, so a missing spectrogram stays
    // distinguishable from an empty one.
    return s ? OptionalSpectrogram(s->view()) : std::nullopt;
  }
};

}  // namespace

PyObject* melspectrogram(Args& args) {
  SignalOrSpectrogram in;
  float sr, fmin, fmax, power;
  uint64_t n_fft, hop_length, n_mels;
  if (!args.get(in.y, in.s, sr, n_fft, hop_length, n_mels, fmin, fmax,
                power)) {
    return nullptr;
  }
  return convert_result(kivolt::melspectrogram(in.signal(), in.spectrogram(),
                                              sr, n_fft, hop_length, n_mels,
                                              fmin, fmax, power),
                        as_array);
}

PyObject* mfcc(Args& args) {
  SignalOrSpectrogram in;
  float sr, fmin, fmax;
  uint64_t n_mfcc, n_fft, hop_length, n_mels;
  if (!args.get(in.y, in.s, sr, n_mfcc, n_fft, hop_length, n_mels, fmin,
                fmax)) {
    return nullptr;
  }
  return convert_result(kivolt::mfcc(in.signal(), in.spectrogram(), sr, n_mfcc,
                                    n_fft, hop_length, n_mels, fmin, fmax),
                        as_array);
}

PyObject* chroma_stft(Args& args) {
  SignalOrSpectrogram in;
  float sr, tuning;
  uint64_t n_fft, hop_length, n_chroma;
  if (!args.get(in.y, in.s, sr, n_fft, hop_length, n_chroma, tuning)) {
    return nullptr;
  }
  return convert_result(kivolt::chroma_stft(in.signal(), in.spectrogram(), sr,
                                           n_fft, hop_length, n_chroma,
                                           tuning),
                        as_array);
}

PyObject* spectral_centroid(Args& args) {
  SignalOrSpectrogram in;
  float sr;
  uint64_t n_fft, hop_length;
  if (!args.get(in.y, in.s, sr, n_fft, hop_length)) return nullptr;
  return convert_result(kivolt::spectral_centroid(
      in.signal(), in.spectrogram(), sr, n_fft, hop_length),
                        as_array);
}

PyObject* rms(Args& args) {
  SignalOrSpectrogram in;
  uint64_t frame_length, hop_length;
  if (!args.get(in.y, in.s, frame_length, hop_length)) return nullptr;
  return convert_result(kivolt::rms(in.signal(), in.spectrogram(), frame_length,
                                   hop_length),
                        as_array);
}

}  // namespace kivolt::py::wrappers
