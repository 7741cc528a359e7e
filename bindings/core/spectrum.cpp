#include "core/spectrum.h"

#include "bindings/core/spectrum.h"
#include "bindings/error/kivolt_error.h"
#include "bindings/frame/results.h"

namespace kivolt::py::wrappers {

PyObject* stft(Args& args) {
  FloatArray1 y;
  uint64_t n_fft;
  std::optional<uint64_t> hop_length, win_length;
  std::string window, pad_mode;
  bool center;
  if (!args.get(y, n_fft, hop_length, win_length, window, center, pad_mode)) {
    return nullptr;
  }
  // An unknown pad mode is refused before any signal is touched.
  return convert_result(parse_pad_mode(pad_mode), [&](PadMode mode) {
    return convert_result(
        plan_stft(y.span(), n_fft, hop_length, win_length,
                  NamedWindow{std::move(window)}, center, mode),
        [](const StftPlan& plan) -> PyObject* {
          // The spectrogram is written straight into the returned array.
          EmptyArray<std::complex<float>> out =
              new_empty_array(plan.bins(), plan.n_frames);
          if (!out.array) return nullptr;
          Status filled = fill_stft(plan, out.data);
          if (!filled.ok()) return raise_failure(std::move(filled).failure());
          return out.array.release();
        });
  });
}

PyObject* istft(Args& args) {
  ComplexArray2 stft_matrix;
  std::optional<uint64_t> hop_length, win_length, length;
  std::string window;
  bool center;
  if (!args.get(stft_matrix, hop_length, win_length, window, center, length)) {
    return nullptr;
  }
  return convert_result(
      kivolt::istft(stft_matrix.view(), hop_length, win_length,
                    NamedWindow{std::move(window)}, center, length),
      as_array);
}

PyObject* power_to_db(Args& args) {
  FloatArray2 s;
  float ref_power, amin, top_db;
  if (!args.get(s, ref_power, amin, top_db)) return nullptr;
  // Only a positive range clips; 0, negative and NaN leave the values as
  // they are.
  const bool clip = top_db > 0.0f;
  return new_array(
      kivolt::power_to_db(s.view(), clip, ref_power, amin, top_db));
}

PyObject* amplitude_to_db(Args& args) {
  FloatArray2 s;
  float ref_amplitude, amin, top_db;
  if (!args.get(s, ref_amplitude, amin, top_db)) return nullptr;
  return new_array(
      kivolt::amplitude_to_db(s.view(), ref_amplitude, amin, top_db));
}

PyObject* db_to_power(Args& args) {
  FloatArray2 s_db;
  float ref_power;
  if (!args.get(s_db, ref_power)) return nullptr;
  return new_array(kivolt::db_to_power(s_db.view(), ref_power));
}

PyObject* db_to_amplitude(Args& args) {
  FloatArray2 s_db;
  float ref_amplitude;
  if (!args.get(s_db, ref_amplitude)) return nullptr;
  return new_array(kivolt::db_to_amplitude(s_db.view(), ref_amplitude));
}

PyObject* magphase(Args& args) {
  ComplexArray2 d;
  float power;
  if (!args.get(d, power)) return nullptr;
  const MagPhase split = kivolt::magphase(d.view(), power);
  PyRef magnitude(new_array(split.magnitude));
  if (!magnitude) return nullptr;
  PyRef phase(new_array(split.phase));
  if (!phase) return nullptr;
  return PyTuple_Pack(2, magnitude.get(), phase.get());
}

}  // namespace kivolt::py::wrappers
