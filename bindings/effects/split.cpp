/*
 * Splits a signal into non-silent intervals, with or without duration constraints. Both wrappers
 * turn the intervals into a Python list of (start, end) tuples through the shared interval_list
 * helper.
 */
#include "bindings/effects/split.h"

#include "bindings/error/kivolt_error.h"
#include "bindings/frame/results.h"

namespace kivolt::py::wrappers {

PyObject* interval_list(const std::vector<effects::Interval>& intervals) {
  return to_list(intervals, [](const effects::Interval& i) {
    // The "K" format expects unsigned long long, so each bound is cast to that width before it
    // becomes a Python int.
    return Py_BuildValue("(KK)", static_cast<unsigned long long>(i.start),
                         static_cast<unsigned long long>(i.end));
  });
}

PyObject* split(std::span<const float> y, float top_db, size_t frame_length,
                size_t hop_length) {
  // The arguments are reordered here, with top_db going last in the library call.
  return convert_result(effects::split(y, frame_length, hop_length, top_db),
                        interval_list);
}

PyObject* split_with_constraints(std::span<const float> y, uint32_t sr,
                                 float top_db, size_t frame_length,
                                 size_t hop_length,
                                 std::optional<double> min_silence_duration,
                                 std::optional<double> min_signal_duration) {
  return convert_result(
      effects::split_with_constraints(y, sr, top_db, frame_length, hop_length,
                                      min_silence_duration, min_signal_duration),
      interval_list);
}

}  // namespace kivolt::py::wrappers
