// The short-time Fourier transform and its inverse over mono float32
// signals, the power or magnitude spectrogram, the magnitude/phase split and
// the conversions between power or amplitude and decibels.
//
// Spectrograms are (n_fft/2 + 1 bins) × n_frames, row-major; column t is
// frame t. Frames are spaced hop_length samples apart; centred framing pads
// n_fft/2 samples on each side.
//
// Thread safety: pure functions. With 32 frames or more, stft (and
// fill_stft), istft and spectrogram spread their frames over the
// process-wide worker pool; the result is bit-identical to a sequential run.
#pragma once

#include <cmath>
#include <complex>
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/fft.h"
#include "core/overlap_add.h"
#include "dsp/windows.h"
#include "error/kivolt_error.h"
#include "util/matrix.h"
#include "util/transpose.h"

namespace kivolt {

// How centred framing extends the signal beyond its ends.
enum class PadMode {
  kZero,     // zeros
  kEdge,     // repeats the end samples (pad_edge)
  kReflect,  // mirrors about the end samples (pad_reflect)
};

// Pad mode from its ASCII case-insensitive name: "constant", "zero",
// "symmetric" and "linear_ramp" pad with zeros; "edge"; "reflect".
// Error: InvalidParameter "pad_mode" for any other text.
Result<PadMode> parse_pad_mode(std::string_view text);

// y with `pad` samples of padding on each side, as frames read it. Only the
// two padded ends are copied; the middle is read from y itself, so centring a
// long signal costs no copy of it. Borrows y, so it must not outlive it.
struct PaddedSignal {
  std::span<const float> y;
  size_t pad = 0;           // samples on each side
  std::vector<float> head;  // the first head.size() padded samples
  std::vector<float> tail;  // the last tail.size() padded samples

  size_t size() const { return y.size() + 2 * pad; }
  // The `length` padded samples from `start` (start + length <= size()),
  // where length is at most the frame length the signal was padded for.
  const float* samples(size_t start, size_t length) const;
};

// What plan_stft has checked and prepared for fill_stft: the signal to frame,
// the window and the shape of the spectrogram. Borrows y, so it must not
// outlive it.
struct StftPlan {
  PaddedSignal signal;        // y, padded when centred
  std::vector<float> window;  // n_fft samples
  size_t hop_length = 0;      // samples
  size_t n_frames = 0;

  size_t bins() const { return window.size() / 2 + 1; }
};

// Whether a signal is scanned for non-finite samples: not one known to hold
// finite samples only (a part of one already checked, or taken from one).
enum class SampleCheck { kScan, kKnownFinite };

// Every check of stft, with the same arguments, errors and order of errors,
// and the preparation of its frames, without transforming any; with
// SampleCheck::kKnownFinite, all of them but the scan for a non-finite
// sample.
Result<StftPlan> plan_stft(std::span<const float> y, size_t n_fft,
                           std::optional<size_t> hop_length,
                           std::optional<size_t> win_length,
                           const WindowSpec& window, bool center,
                           PadMode pad_mode,
                           SampleCheck check = SampleCheck::kScan);

// Writes the complex spectrogram that `plan` describes into `out`, bins()
// rows × n_frames columns, row-major; every element is written, with
// streaming stores for a result that nothing reads soon (one handed out
// whole). Errors: an InternalFault when out does not hold exactly that many
// elements, Fft when no transform of n_fft samples can be planned.
Status fill_stft(const StftPlan& plan, std::span<std::complex<float>> out,
                 TransposeStores stores = TransposeStores::kCached);

// Complex spectrogram of y (n_fft/2 + 1, n_frames). win_length defaults to
// n_fft, hop_length to win_length / 4; the window of win_length samples is
// centred in n_fft. Errors: InvalidParameter "hop_length" (0), InvalidAudio
// (empty or non-finite y), window errors of get_window, InvalidParameter
// "size" (win_length > n_fft), InsufficientData (padded y shorter than
// n_fft).
Result<Matrix<std::complex<float>>> stft(std::span<const float> y, size_t n_fft,
                                         std::optional<size_t> hop_length,
                                         std::optional<size_t> win_length,
                                         const WindowSpec& window, bool center,
                                         PadMode pad_mode);

// What plan_istft has checked and prepared for fill_istft: the window,
// the frames and the part of their overlap-add that istft keeps.
struct IstftPlan {
  std::vector<float> window;  // n_fft samples
  size_t hop_length = 0;      // samples
  size_t n_frames = 0;
  size_t start = 0;   // first overlap-added position kept
  size_t length = 0;  // samples of the signal
};

// Every check of istft, with the same arguments, errors and order of
// errors, and the window and the length of its signal, without adding any
// frame.
Result<IstftPlan> plan_istft(MatrixView<std::complex<float>> stft_matrix,
                             std::optional<size_t> hop_length,
                             std::optional<size_t> win_length,
                             const WindowSpec& window, bool center,
                             std::optional<size_t> length);

// Writes istft of stft_matrix, as `plan` describes it, into out, which
// holds plan.length samples; every sample is written. An InternalFault when
// out holds another number of samples.
Status fill_istft(const IstftPlan& plan,
                  MatrixView<std::complex<float>> stft_matrix,
                  std::span<float> out);

// Signal whose stft is stft_matrix (bins, n_frames), by windowed
// overlap-add; n_fft = 2 (bins - 1), defaults as in stft. `length` caps the
// result (samples) but never pads it. Errors: InvalidParameter
// "stft_matrix" (no frames or fewer than 2 bins), "hop_length" (output
// length overflows), window errors. The imaginary parts of bin 0 and of the
// Nyquist bin are ignored (irfft).
Result<std::vector<float>> istft(MatrixView<std::complex<float>> stft_matrix,
                                 std::optional<size_t> hop_length,
                                 std::optional<size_t> win_length,
                                 const WindowSpec& window, bool center,
                                 std::optional<size_t> length);

// istft for the transform length the spectrum was made with: an odd n_fft
// gives (n_fft + 1) / 2 bins, which istft would read as n_fft - 1.
// ShapeMismatch unless stft_matrix has n_fft / 2 + 1 bins; otherwise the
// errors of istft.
Result<std::vector<float>> istft_of_length(
    MatrixView<std::complex<float>> stft_matrix, size_t n_fft,
    std::optional<size_t> hop_length, std::optional<size_t> win_length,
    const WindowSpec& window, bool center, std::optional<size_t> length);

// istft over n_frames spectra that `source` makes as the overlap-add needs
// them, for spectra cheaper to make again than to store whole. The errors of
// istft but those of its spectrum matrix.
Result<std::vector<float>> istft_of_source(
    size_t n_frames, size_t n_fft, std::optional<size_t> hop_length,
    std::optional<size_t> win_length, const WindowSpec& window, bool center,
    std::optional<size_t> length, const SpectrumSource& source);

// |S|^power element-wise (power 2: re² + im², power 1: hypot). S is used when
// given; otherwise it is the centred, zero-padded stft of y with an n_fft
// window. Errors: InvalidParameter "y/S" (neither given), window errors,
// InsufficientData (padded y shorter than n_fft), InvalidParameter
// "hop_length" (0 with y) or "n_fft" (a spectrogram beyond memory).
Result<Matrix<float>> spectrogram(
    std::optional<std::span<const float>> y,
    std::optional<MatrixView<std::complex<float>>> s, size_t n_fft,
    size_t hop_length, const WindowSpec& window, float power);

// The checks of spectrogram() from y, with its errors in its order, and the
// centred, zero-padded framing of y with an n_fft window.
Result<StftPlan> plan_spectrogram(std::span<const float> y, size_t n_fft,
                                  size_t hop_length, const WindowSpec& window);

// Receives |spectrum|^power of frames first ... first + count - 1: bin k of
// frame first + f at rows[k * count + f]. Called from several threads at
// once for distinct frames.
using PowerBlockSink =
    std::function<void(size_t first, size_t count, const float* rows)>;

// Hands the spectrogram that `plan` describes, |stft|^power, to `sink` a
// block of frames at a time as the frames are made, never storing it whole;
// the values are spectrogram()'s bit for bit. Error: Fft when no transform
// of n_fft samples can be planned.
Status stream_spectrogram(const StftPlan& plan, float power,
                          const PowerBlockSink& sink);

// |c|^power: re² + im² for power 2, hypot(re, im) for power 1 (both within
// 1e-12), pow(hypot(re, im), power) otherwise. The path is chosen once, when
// the exponent is given, not per element.
class MagnitudePower {
 public:
  explicit MagnitudePower(float power);

  float operator()(std::complex<float> c) const {
    switch (kind_) {
      case Kind::kSquare:
        return c.real() * c.real() + c.imag() * c.imag();
      case Kind::kMagnitude:
        return std::hypot(c.real(), c.imag());
      case Kind::kPow:
        break;
    }
    return std::pow(std::hypot(c.real(), c.imag()), power_);
  }
  // out[i] = (*this)(in[i]); in and out have the same size.
  void apply(std::span<const std::complex<float>> in, std::span<float> out) const;

 private:
  enum class Kind { kSquare, kMagnitude, kPow };
  Kind kind_;
  float power_;
};

// 10 log10(max(x, amin)) - 10 log10(max(ref, amin)) in dB; with `clip`, every
// value is raised to at least (maximum - top_db).
Matrix<float> power_to_db(MatrixView<float> s, bool clip, float ref, float amin,
                          float top_db);
// The same, converting `s` in place: a large matrix that is not needed in
// power costs no second copy.
Matrix<float> power_to_db(Matrix<float>&& s, bool clip, float ref, float amin,
                          float top_db);

// 20 log10(max(x, amin)) - 10 log10(max(ref², amin²)) in dB, clipped to the
// maximum minus top_db when top_db > 0.
Matrix<float> amplitude_to_db(MatrixView<float> s, float ref, float amin,
                              float top_db);

// ref * 10^(x / 10): decibels back to power.
Matrix<float> db_to_power(MatrixView<float> s_db, float ref);

// ref * 10^(x / 20): decibels back to amplitude.
Matrix<float> db_to_amplitude(MatrixView<float> s_db, float ref);

struct MagPhase {
  Matrix<float> magnitude;            // |d|^power
  Matrix<std::complex<float>> phase;  // d / |d|, or 1 where |d| is 0
};

// Splits d into magnitude^power and unit-modulus phase, same shapes as d.
MagPhase magphase(MatrixView<std::complex<float>> d, float power);

}  // namespace kivolt
