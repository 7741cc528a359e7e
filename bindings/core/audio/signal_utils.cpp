/*
 * Exposes the signal utilities and test-signal generators to Python through one pattern: Args::get
 * converts the positional arguments into typed locals, and its failure returns nullptr. The result
 * then becomes a new array. Calls that can fail go through convert_result, while mu_compress,
 * mu_expand, tone, chirp and clicks hand their result straight to new_array.
 */
#include "core/audio/signal_utils.h"

#include "bindings/core/audio/audio.h"
#include "bindings/error/kivolt_error.h"
#include "bindings/frame/results.h"

namespace kivolt::py::wrappers {
PyObject* to_mono(Args& args) {
  FloatArray2 y;
  if (!args.get(y)) return nullptr;
  // to_mono works on a 2-D view and may fail, so its result is unwrapped before as_array.
  return convert_result(kivolt::to_mono(y.view()), as_array);
}

PyObject* mu_compress(Args& args) {
  FloatArray1 x;
  float mu;
  if (!args.get(x, mu)) return nullptr;
  return new_array(kivolt::mu_compress(x.span(), mu));
}

PyObject* mu_expand(Args& args) {
  FloatArray1 y;
  float mu;
  if (!args.get(y, mu)) return nullptr;
  return new_array(kivolt::mu_expand(y.span(), mu));
}

PyObject* autocorrelate(Args& args) {
  FloatArray1 y;
  std::optional<uint64_t> max_size;
  // An empty max_size is passed on as it is, leaving the size to the library.
  if (!args.get(y, max_size)) return nullptr;
  return convert_result(kivolt::autocorrelate(y.span(), max_size),
                        as_array);
}

PyObject* lpc(Args& args) {
  FloatArray1 y;
  uint64_t order;
  if (!args.get(y, order)) return nullptr;
  return convert_result(kivolt::lpc(y.span(), order), as_array);
}

PyObject* zero_crossings(Args& args) {
  FloatArray1 y;
  float threshold;
  if (!args.get(y, threshold)) return nullptr;
  // The crossings come back as bytes, which new_bool_array turns into a boolean array.
  const std::vector<uint8_t> crossings =
      kivolt::zero_crossings(y.span(), threshold);
  return new_bool_array(crossings);
}

PyObject* tone(Args& args) {
  float frequency;
  uint32_t sr;
  uint64_t length;
  if (!args.get(frequency, sr, length)) return nullptr;
  return new_array(kivolt::tone(frequency, sr, length));
}

PyObject* chirp(Args& args) {
  float fmin, fmax;
  uint32_t sr;
  uint64_t length;
  if (!args.get(fmin, fmax, sr, length)) return nullptr;
  return new_array(kivolt::chirp(fmin, fmax, sr, length));
}

PyObject* clicks(Args& args) {
  std::vector<float> times;
  uint32_t sr;
  uint64_t length;
  float click_freq, click_duration;
  if (!args.get(times, sr, length, click_freq, click_duration)) {
    return nullptr;
  }
  return new_array(
      kivolt::clicks(times, sr, length, click_freq, click_duration));
}

}  // namespace kivolt::py::wrappers
