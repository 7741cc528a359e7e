/*
 * Wraps the library's key and chord estimates: each passes the library result to convert_result,
 * which either raises its failure or builds the Python value with a lambda. A key becomes a
 * (label, confidence) tuple, and each timed chord becomes a (start_sec, end_sec, label) tuple
 * inside a list.
 */
#include "bindings/estimates/tonal_estimates.h"

#include "analyze/tonal_estimates.h"
#include "bindings/error/kivolt_error.h"
#include "bindings/frame/results.h"

namespace kivolt::py::wrappers {

PyObject* estimate_key(std::span<const float> y, uint32_t sr) {
  return convert_result(kivolt::estimate_key(y, sr),
                        [](const KeyLabel& key) -> PyObject* {
                          PyRef label(to_python(std::string_view(key.label)));
                          PyRef confidence(to_python(key.confidence));
                          // If any element conversion fails this returns null; the PyRefs drop
                          // what was built, and PyTuple_Pack takes its own references.
                          if (!label || !confidence) return nullptr;
                          return PyTuple_Pack(2, label.get(), confidence.get());
                        });
}

PyObject* estimate_chords(std::span<const float> y, uint32_t sr,
                          std::optional<std::span<const uint64_t>> beats) {
  return convert_result(
      kivolt::estimate_chords(y, sr, beats),
      [](const std::vector<TimedChord>& chords) {
        return to_list(chords, [](const TimedChord& c) -> PyObject* {
          PyRef start(to_python(c.start_sec));
          PyRef end(to_python(c.end_sec));
          PyRef label(to_python(std::string_view(c.label)));
          if (!start || !end || !label) return nullptr;
          return PyTuple_Pack(3, start.get(), end.get(), label.get());
        });
      });
}

}  // namespace kivolt::py::wrappers
