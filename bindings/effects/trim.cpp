/*
 * Trims leading and trailing silence and returns the kept samples, copied into a new array,
 * together with their (start, end) bounds.
 */
#include "effects/trim.h"

#include "bindings/effects/trim.h"
#include "bindings/error/kivolt_error.h"
#include "bindings/frame/results.h"

namespace kivolt::py::wrappers {

PyObject* trim(std::span<const float> y, float top_db, size_t frame_length,
               size_t hop_length) {
  return convert_result(
      effects::trim(y, frame_length, hop_length, top_db),
      [&](const effects::Interval& kept) -> PyObject* {
        // The copy length is end minus start: bounds (100, 900) copy 800 samples beginning at
        // y[100].
        PyRef samples(new_array(y.subspan(kept.start, kept.end - kept.start)));
        if (!samples) return nullptr;
        return Py_BuildValue("(O(KK))", samples.get(),
                             static_cast<unsigned long long>(kept.start),
                             static_cast<unsigned long long>(kept.end));
      });
}

}  // namespace kivolt::py::wrappers
