// Wrappers of split and split_with_constraints: intervals become a list of
// (start, end) tuples of ints.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "effects/split.h"

namespace kivolt::py::wrappers {

// A new list of (start, end) tuples.
PyObject* interval_list(const std::vector<effects::Interval>& intervals);

PyObject* split(std::span<const float> y, float top_db, size_t frame_length,
                size_t hop_length);
PyObject* split_with_constraints(std::span<const float> y, uint32_t sr,
                                 float top_db, size_t frame_length,
                                 size_t hop_length,
                                 std::optional<double> min_silence_duration,
                                 std::optional<double> min_signal_duration);

}  // namespace kivolt::py::wrappers
