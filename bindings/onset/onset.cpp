#include "bindings/onset/onset.h"

#include "bindings/error/kivolt_error.h"
#include "bindings/frame/results.h"
#include "onset/onset_detect.h"
#include "onset/onset_strength.h"

namespace kivolt::py::wrappers {
PyObject* onset_strength(Args& args) {
  FloatArray1 y;
  uint32_t sr;
  uint64_t hop_length;
  if (!args.get(y, sr, hop_length)) return nullptr;
  return convert_result(kivolt::onset_strength(y.span(), sr, hop_length),
                        as_array);
}

PyObject* onset_strength_method(Args& args) {
  FloatArray1 y;
  uint32_t sr;
  uint64_t hop_length;
  std::string method;
  if (!args.get(y, sr, hop_length, method)) return nullptr;
  const std::optional<OnsetMethod> parsed = parse_onset_method(method);
  if (!parsed) {
    PyErr_Format(PyExc_ValueError,
                 "Invalid onset method '%s'. Valid: 'spectral_flux', "
                 "'energy', 'phase', 'complex'",
                 method.c_str());
    return nullptr;
  }
  return convert_result(
      kivolt::onset_strength_method(y.span(), sr, hop_length, *parsed),
      as_array);
}

PyObject* onset_detect(Args& args) {
  std::optional<FloatArray1> y, onset_envelope;
  uint32_t sr;
  uint64_t hop_length, wait;
  bool backtrack;
  float delta;
  if (!args.get(y, onset_envelope, sr, hop_length, backtrack, delta, wait)) {
    return nullptr;
  }
  return convert_result(
      kivolt::onset_detect(optional_span(y), optional_span(onset_envelope), sr, hop_length,
                           backtrack, delta, wait),
      as_list);
}

}  // namespace kivolt::py::wrappers
