/*
 * Loads an audio file through the library and returns a Python (samples, sample_rate) tuple, with
 * the samples copied into a new array. A load failure is forwarded by convert_result rather than
 * converted.
 */
#include "core/audio/load.h"

#include "bindings/core/audio/load.h"
#include "bindings/error/kivolt_error.h"
#include "bindings/frame/results.h"

namespace kivolt::py::wrappers {

PyObject* load(const std::string& path, uint32_t sr, bool mono, float offset,
               float duration) {
  return convert_result(kivolt::load(path, sr, mono, offset, duration),
                        [](const LoadedSignal& loaded) -> PyObject* {
                          PyRef samples(new_array(
                              std::span<const float>(loaded.samples)));
                          if (!samples) return nullptr;
                          // "(OI)" adds a tuple reference to the array and stores the reported
                          // rate as an unsigned int.
                          return Py_BuildValue("(OI)", samples.get(),
                                               loaded.sample_rate);
                        });
}

}  // namespace kivolt::py::wrappers
