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

  OptionalSignal signal() const { return optional_span(y); }
  OptionalSpectrogram spectrogram() const {
    return s ? OptionalSpectrogram(s->view()) : std::nullopt;
  }
};

PyObject* matrix_result(Result<Matrix<float>>&& result) {
  return convert_result(std::move(result),
                        [](const Matrix<float>& m) { return new_array(m); });
}

}  // namespace

PyObject* melspectrogram(Args& args) {
  SignalOrSpectrogram in;
  float sr, fmin, fmax, power;
  uint64_t n_fft, hop_length, n_mels;
  if (!args.get(in.y, in.s, sr, n_fft, hop_length, n_mels, fmin, fmax,
                power)) {
    return nullptr;
  }
  return matrix_result(kivolt::melspectrogram(in.signal(), in.spectrogram(),
                                              sr, n_fft, hop_length, n_mels,
                                              fmin, fmax, power));
}

PyObject* mfcc(Args& args) {
  SignalOrSpectrogram in;
  float sr, fmin, fmax;
  uint64_t n_mfcc, n_fft, hop_length, n_mels;
  if (!args.get(in.y, in.s, sr, n_mfcc, n_fft, hop_length, n_mels, fmin,
                fmax)) {
    return nullptr;
  }
  return matrix_result(kivolt::mfcc(in.signal(), in.spectrogram(), sr, n_mfcc,
                                    n_fft, hop_length, n_mels, fmin, fmax));
}

PyObject* chroma_stft(Args& args) {
  SignalOrSpectrogram in;
  float sr, tuning;
  uint64_t n_fft, hop_length, n_chroma;
  if (!args.get(in.y, in.s, sr, n_fft, hop_length, n_chroma, tuning)) {
    return nullptr;
  }
  return matrix_result(kivolt::chroma_stft(in.signal(), in.spectrogram(), sr,
                                           n_fft, hop_length, n_chroma,
                                           tuning));
}

PyObject* spectral_centroid(Args& args) {
  SignalOrSpectrogram in;
  float sr;
  uint64_t n_fft, hop_length;
  if (!args.get(in.y, in.s, sr, n_fft, hop_length)) return nullptr;
  return matrix_result(kivolt::spectral_centroid(
      in.signal(), in.spectrogram(), sr, n_fft, hop_length));
}

PyObject* rms(Args& args) {
  SignalOrSpectrogram in;
  uint64_t frame_length, hop_length;
  if (!args.get(in.y, in.s, frame_length, hop_length)) return nullptr;
  return matrix_result(kivolt::rms(in.signal(), in.spectrogram(), frame_length,
                                   hop_length));
}

}  // namespace kivolt::py::wrappers
