#include "core/spectrum.h"

#include "bindings/core/spectrum.h"
#include "bindings/error/kivolt_error.h"
#include "bindings/frame/results.h"

namespace kivolt::py::wrappers {

PyObject* stft(std::span<const float> y, size_t n_fft,
               std::optional<size_t> hop_length,
               std::optional<size_t> win_length, const WindowSpec& window,
               bool center, std::string_view pad_mode) {
  // An unknown pad mode is refused before any signal is touched.
  return convert_result(parse_pad_mode(pad_mode), [&](PadMode mode) {
    return convert_result(
        plan_stft(y, n_fft, hop_length, win_length, window, center, mode),
        [](const StftPlan& plan) -> PyObject* {
          // The spectrogram is written straight into the returned array.
          return filled_array(
              new_empty_array<std::complex<float>>(plan.bins(), plan.n_frames),
              [&](std::span<std::complex<float>> out) {
                return fill_stft(plan, out, TransposeStores::kStreaming);
              });
        });
  });
}

PyObject* istft(MatrixView<std::complex<float>> stft_matrix,
                std::optional<size_t> hop_length,
                std::optional<size_t> win_length, const WindowSpec& window,
                bool center, std::optional<size_t> length) {
  return convert_result(
      plan_istft(stft_matrix, hop_length, win_length, window, center, length),
      [&](const IstftPlan& plan) -> PyObject* {
        // The signal is written straight into the returned array.
        return filled_array(new_empty_array(plan.length),
                            [&](std::span<float> out) {
                              return fill_istft(plan, stft_matrix, out);
                            });
      });
}

PyObject* power_to_db(MatrixView<float> s, float ref_power, float amin,
                      float top_db) {
  // Only a positive range clips; 0, negative and NaN leave the values as
  // they are.
  const bool clip = top_db > 0.0f;
  return new_array(kivolt::power_to_db(s, clip, ref_power, amin, top_db));
}

PyObject* magphase(MatrixView<std::complex<float>> d, float power) {
  const MagPhase split = kivolt::magphase(d, power);
  PyRef magnitude(new_array(split.magnitude));
  if (!magnitude) return nullptr;
  PyRef phase(new_array(split.phase));
  if (!phase) return nullptr;
  return PyTuple_Pack(2, magnitude.get(), phase.get());
}

}  // namespace kivolt::py::wrappers
