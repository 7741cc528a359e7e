/*
 * Looks up the OnsetMethod for a method name and runs the library's onset strength with it,
 * returning the result as an array. An unknown name raises a ValueError that lists the four
 * accepted names.
 */
#include "bindings/onset/onset.h"

#include "bindings/error/kivolt_error.h"
#include "bindings/error/raise.h"
#include "bindings/frame/results.h"
#include "onset/onset_strength.h"

namespace kivolt::py::wrappers {

PyObject* onset_strength_method(std::span<const float> y, uint32_t sr,
                                size_t hop_length, const std::string& method) {
  // parse_onset_method gives nothing for an unknown name, so the error returns before any onset
  // computation runs.
  const std::optional<OnsetMethod> parsed = parse_onset_method(method);
  if (!parsed) {
    return raise_value_error("Invalid onset method '" + method +
                             "'. Valid: 'spectral_flux', 'energy', 'phase', "
                             "'complex'");
  }
  return convert_result(
      kivolt::onset_strength_method(y, sr, hop_length, *parsed), as_array);
}

}  // namespace kivolt::py::wrappers
